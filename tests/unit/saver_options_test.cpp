// digitloom-saver's command line: where it draws, as a screen saver daemon
// and its settings preview start it.
#include "saver/options.h"

#include <gtest/gtest.h>

namespace digitloom {
namespace {

// The parser gets the daemon's window as text beside the arguments, so each row can set it without
// touching the environment. Window 0 with GivenWindow means the root window; with OwnWindow it is
// just the value left when no window is named.
TEST(SaverArguments, WhereItDraws) {
    struct Case {
        std::vector<std::string> args;
        std::string daemonWindow; // XSCREENSAVER_WINDOW
        SaverPlace place;
        unsigned long window;
        bool wholeFactorsOnly;
    };
    // Options work with one dash or two, and a value may follow "=" or be the next argument. An
    // explicit window id needs no -root beside it, and it beats the daemon's variable whether it
    // comes before or after -root.
    const Case cases[] = {
        {{}, "", SaverPlace::OwnWindow, 0, false},
        {{}, "0x400007", SaverPlace::OwnWindow, 0, false}, // only --root reads the variable
        {{"--root"}, "0x400007", SaverPlace::GivenWindow, 0x400007, false},
        {{"-root"}, "0X40000A", SaverPlace::GivenWindow, 0x40000A, false},
        {{"-root"}, "", SaverPlace::GivenWindow, 0, false}, // the root window
        {{"-root", "--window-id", "0x600001"},
         "0x400007",
         SaverPlace::GivenWindow,
         0x600001,
         false},
        {{"--window-id=123", "-root"}, "0x400007", SaverPlace::GivenWindow, 123, false},
        {{"-window-id", "0xabcDEF"}, "", SaverPlace::GivenWindow, 0xABCDEF, false},
        {{"--integer"}, "", SaverPlace::OwnWindow, 0, true},
        {{"-integer", "--root"}, "", SaverPlace::GivenWindow, 0, true},
        // -window, as every hack takes it: a window of its own; the later of
        // it and -root wins, and -window-id wins over both.
        {{"-window"}, "0x400007", SaverPlace::OwnWindow, 0, false},
        {{"-root", "-window"}, "0x400007", SaverPlace::OwnWindow, 0, false},
        {{"-window", "-root"}, "0x400007", SaverPlace::GivenWindow, 0x400007, false},
        {{"-window", "-window-id", "0x600001"}, "", SaverPlace::GivenWindow, 0x600001, false},
    };
    for (const Case& c : cases) {
        const SaverParse p = parseSaverArguments(c.args, c.daemonWindow);
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        // A row that fails to parse ends the test here, before its request is compared, so the
        // rows after it go unchecked.
        ASSERT_EQ(p.outcome, CommandOutcome::Run) << name << ": " << p.error;
        EXPECT_EQ(p.request.place, c.place) << name;
        EXPECT_EQ(p.request.window, c.window) << name;
        EXPECT_EQ(p.request.wholeFactorsOnly, c.wholeFactorsOnly) << name;
    }
}

// -display DISPLAY as every hack takes it, where it opens, and what it
// does instead of showing anything.
TEST(SaverArguments, DisplayStartAndTheDaemonsList) {
    struct Case {
        std::vector<std::string> args;
        std::string display;
        SaverStart start;
        std::int64_t startFrame;
        bool addToDaemonList;
    };
    // The later of --random-start and --start-frame decides how it starts. A prefix such as -disp
    // is taken when it fits one option only. The largest start frame here, 1000000000000000, is
    // the limit itself; the faults below include one frame more.
    const Case cases[] = {
        {{}, "", SaverStart::AtFrame, 0, false},
        {{"-display", ":5"}, ":5", SaverStart::AtFrame, 0, false},
        {{"--display=host:1.0", "-root"}, "host:1.0", SaverStart::AtFrame, 0, false},
        {{"-disp", ":7"}, ":7", SaverStart::AtFrame, 0, false}, // a prefix
        {{"--random-start"}, "", SaverStart::Random, 0, false},
        {{"--start-frame", "200000"}, "", SaverStart::AtFrame, 200000, false},
        {{"--start-frame=1000000000000000"}, "", SaverStart::AtFrame, 1'000'000'000'000'000, false},
        {{"--random-start", "--start-frame", "7"}, "", SaverStart::AtFrame, 7, false},
        {{"--start-frame", "7", "-random-start"}, "", SaverStart::Random, 7, false},
        {{"--add-to-xscreensaver"}, "", SaverStart::AtFrame, 0, true},
    };
    for (const Case& c : cases) {
        const SaverParse p = parseSaverArguments(c.args, "");
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        ASSERT_EQ(p.outcome, CommandOutcome::Run) << name << ": " << p.error;
        EXPECT_EQ(p.request.display, c.display) << name;
        EXPECT_EQ(p.request.start, c.start) << name;
        // With a random start the frame is not compared, so the 7 in the row that ends in
        // -random-start is not a promise about startFrame.
        if (c.start == SaverStart::AtFrame) {
            EXPECT_EQ(p.request.startFrame, c.startFrame) << name;
        }
        EXPECT_EQ(p.request.addToDaemonList, c.addToDaemonList) << name;
    }
}

// Errors are compared as whole strings, so a change of wording in the parser must be made here
// too. The messages name the option with the dashes it was typed with, and a bad daemon window is
// reported by its variable's name.
TEST(SaverArguments, HelpVersionAndFaults) {
    struct Case {
        std::vector<std::string> args;
        std::string daemonWindow;
        CommandOutcome outcome;
        std::string error;
    };
    // Help wins over the unknown option after it, as -h comes first. -w fits both -window and
    // -window-id and is refused, while -window in full is an exact match and is taken. The -1
    // after --start-frame is read as its value, not as an option, and fails on its range.
    const Case cases[] = {
        {{"--help"}, "", CommandOutcome::Help, ""},
        {{"-h", "--bogus"}, "", CommandOutcome::Help, ""},
        {{"--version"}, "", CommandOutcome::Version, ""},
        {{"-V"}, "", CommandOutcome::Version, ""},
        {{"--bogus"}, "", CommandOutcome::Error, "unrecognized option '--bogus'"},
        {{"root"}, "", CommandOutcome::Error, "unexpected argument 'root'"},
        {{"--root=yes"}, "", CommandOutcome::Error, "option '--root' doesn't allow an argument"},
        {{"--window-id"}, "", CommandOutcome::Error, "option '--window-id' requires an argument"},
        {{"--window-id", "0x"},
         "",
         CommandOutcome::Error,
         "not a window id: '0x' (hexadecimal 0x..., or decimal)"},
        {{"--root"},
         "window",
         CommandOutcome::Error,
         "XSCREENSAVER_WINDOW is not a window id: 'window'"},
        {{"-display"}, "", CommandOutcome::Error, "option '-display' requires an argument"},
        {{"-w"},
         "",
         CommandOutcome::Error,
         "option '-w' is ambiguous; possibilities: '-window' '-window-id'"},
        {{"--start-frame", "-1"},
         "",
         CommandOutcome::Error,
         "not a frame: '-1' (a whole number, 0 to 1000000000000000)"},
        {{"--start-frame", "1000000000000001"},
         "",
         CommandOutcome::Error,
         "not a frame: '1000000000000001' (a whole number, 0 to 1000000000000000)"},
    };
    for (const Case& c : cases) {
        const SaverParse p = parseSaverArguments(c.args, c.daemonWindow);
        // Indexing the first argument needs every row to have one; a row with no arguments would
        // need the "(none)" fallback used in the tests above.
        EXPECT_EQ(p.outcome, c.outcome) << c.args[0];
        EXPECT_EQ(p.error, c.error) << c.args[0];
    }
}

// Zero is no valid id here, and in a request window 0 already stands for the root window.
TEST(WindowId, HexadecimalOrDecimalWithin32BitsAndNotZero) {
    // The first three texts are one id: 0x1c00007 is 29360135. 0xffffffff is the largest accepted,
    // and 0x100000000 is refused even where unsigned long could hold it. The whole text must be
    // digits after the optional 0x: signs, spaces and trailing letters give an empty result,
    // though strtoul would skip or stop at them.
    const std::pair<const char*, std::optional<unsigned long>> cases[] = {
        {"0x1c00007", 0x1c00007},
        {"0X1C00007", 0x1c00007},
        {"29360135", 29360135},
        {"0xffffffff", 0xffffffff},
        {"0x100000000", {}},
        {"0", {}},
        {"0x0", {}},
        {"", {}},
        {"0x", {}},
        {"-5", {}},
        {"+5", {}},
        {"0x-5", {}},
        {"12ab", {}},
        {" 12", {}},
        {"0x12 ", {}},
    };
    for (const auto& [text, id] : cases)
        EXPECT_EQ(parseWindowId(text), id) << '"' << text << '"';
}

} // namespace
} // namespace digitloom
