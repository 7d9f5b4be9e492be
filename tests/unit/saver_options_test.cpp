// digitloom-saver's command line: where it draws, as a screen saver daemon
// and its settings preview start it.
#include "saver/options.h"

#include <gtest/gtest.h>

namespace digitloom {
namespace {

TEST(SaverArguments, WhereItDraws) {
    struct Case {
        std::vector<std::string> args;
        std::string daemonWindow; // XSCREENSAVER_WINDOW
        SaverPlace place;
        unsigned long window;
        bool wholeFactorsOnly;
    };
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
    };
    for (const Case& c : cases) {
        const SaverParse p = parseSaverArguments(c.args, c.daemonWindow);
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        ASSERT_EQ(p.outcome, CommandOutcome::Run) << name << ": " << p.error;
        EXPECT_EQ(p.request.place, c.place) << name;
        EXPECT_EQ(p.request.window, c.window) << name;
        EXPECT_EQ(p.request.wholeFactorsOnly, c.wholeFactorsOnly) << name;
    }
}

TEST(SaverArguments, HelpVersionAndFaults) {
    struct Case {
        std::vector<std::string> args;
        std::string daemonWindow;
        CommandOutcome outcome;
        std::string error;
    };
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
    };
    for (const Case& c : cases) {
        const SaverParse p = parseSaverArguments(c.args, c.daemonWindow);
        EXPECT_EQ(p.outcome, c.outcome) << c.args[0];
        EXPECT_EQ(p.error, c.error) << c.args[0];
    }
}

TEST(WindowId, HexadecimalOrDecimalWithin32BitsAndNotZero) {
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
