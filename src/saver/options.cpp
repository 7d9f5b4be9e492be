/*
 * Turns the argument list and the daemon's window variable into a request for the program to act
 * on, or an error message. One table of options serves both the reading of the arguments and the
 * help text. Options are stored one by one; those that settle where to draw go into a side record
 * first, because which of them wins depends on what else was given. A last step weighs that record
 * and fills in the place and window. Window ids from the option and from the variable pass the
 * same check.
 */
#include "saver/options.h"

#include "timing/frames.h"
#include "version.h"

#include <charconv>

namespace digitloom {

// The whole text must be the number: blanks around it or letters after it make the result empty,
// as do 0 and numbers over 32 bits.
std::optional<unsigned long> parseWindowId(const std::string& text) {
    int base = 10;
    std::size_t start = 0;
    // std::from_chars takes no 0x prefix, so it is skipped here. A bare "0x" is too short for this
    // branch: it is read as decimal, stops at the x and is refused below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    // Wider than an id, so that 0x100000000 is still read as a number and then refused by the
    // range check.
    std::uint64_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    // The test for an empty text comes first, since there is no character to look at then.
    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;
    const auto [end, error] = std::from_chars(first, last, value, base);
    // Reading stops at the first character that is no digit: "12z" gives 12 with end at the z,
    // which is not last, so it is refused.
    if (error != std::errc{} || end != last || value == 0 || value > 0xFFFF'FFFFu)
        return std::nullopt;
    return static_cast<unsigned long>(value);
}

namespace {

// Each option's id is its place in kOptions.
enum OptionId {
    Root,
    Window,
    WindowId,
    Display,
    Integer,
    RandomStart,
    StartFrame,
    AddToXscreensaver,
    Help,
    Version
};

// The place of a row must match its value in OptionId, so a new option goes at the same position
// in both.
constexpr OptionSpec kOptions[] = {
    {Root, "root", 0, nullptr,
     "draw in the window named by XSCREENSAVER_WINDOW, as the daemon sets it, else in the "
     "screen's root window"},
    {Window, "window", 0, nullptr,
     "draw in an ordinary window of its own (the default); the later of --root and --window "
     "wins"},
    {WindowId, "window-id", 0, "ID",
     "draw in the window with this id, hexadecimal (0x...) or decimal; wins over --root and "
     "--window"},
    {Display, "display", 0, "DISPLAY", "the X display to draw on, instead of $DISPLAY"},
    {Integer, "integer", 0, nullptr, "enlarge the picture by whole factors only"},
    {RandomStart, "random-start", 0, nullptr,
     "open on a frame picked at random from the whole run of the pattern, instead of the blank "
     "page"},
    {StartFrame, "start-frame", 0, "N",
     "open on the page once N frames have been painted (0, the blank page, to 10^15); the later "
     "of --start-frame and --random-start wins"},
    {AddToXscreensaver, "add-to-xscreensaver", 0, nullptr,
     "add this program, named digitloom, to the display modes in ~/.xscreensaver, keeping "
     "everything else there, and exit"},
    {Help, "help", 'h', nullptr, "display this help and exit"},
    {Version, "version", 'V', nullptr, "output version information and exit"},
};

// What the options said, before they are weighed against each other.
struct Given {
    // One flag for two options: --root sets it and --window clears it, so whichever is stored last
    // decides.
    bool root = false;
    // Kept apart from root so that an id wins wherever it stands among the arguments.
    std::optional<unsigned long> windowId;
};

// Stores one option; an error message when its value is unfit.
std::string take(Given& given, SaverRequest& request, const OptionUse& use) {
    if (use.id == Root || use.id == Window) {
        given.root = use.id == Root;
    } else if (use.id == Integer) {
        request.wholeFactorsOnly = true;
    } else if (use.id == Display) {
        request.display = use.value;
    } else if (use.id == RandomStart) {
        request.start = SaverStart::Random;
    } else if (use.id == StartFrame) {
        // On success this has filled in startFrame; a later --random-start changes just the start
        // mode and leaves that number unused.
        if (!parseWholeNumber(use.value, kLastFrame, request.startFrame))
            return "not a frame: '" + use.value + "' (a whole number, 0 to " +
                   std::to_string(kLastFrame) + ")";
        request.start = SaverStart::AtFrame;
    } else if (use.id == AddToXscreensaver) {
        request.addToDaemonList = true;
    } else if (use.id == WindowId) {
        given.windowId = parseWindowId(use.value);
        if (!given.windowId)
            return "not a window id: '" + use.value + "' (hexadecimal 0x..., or decimal)";
    }
    return {};
}

// Where to draw, from --window-id, else --root and the daemon's window.
std::string place(const Given& given, const std::string& daemonWindow, SaverRequest& request) {
    // With an id given, the daemon's variable is not even parsed, so a malformed one causes no
    // error here.
    if (given.windowId) {
        request.place = SaverPlace::GivenWindow;
        request.window = *given.windowId;
    } else if (given.root) {
        request.place = SaverPlace::GivenWindow;
        // Without the variable, window keeps its default 0, the root window. No parsed id can be
        // mistaken for that, as parseWindowId refuses 0.
        if (!daemonWindow.empty()) {
            const auto id = parseWindowId(daemonWindow);
            if (!id)
                return "XSCREENSAVER_WINDOW is not a window id: '" + daemonWindow + "'";
            request.window = *id;
        }
    }
    return {};
}

} // namespace

SaverParse parseSaverArguments(const std::vector<std::string>& args,
                               const std::string& daemonWindow) {
    // Shared by both lambdas below through references: take fills it and place reads it, so place
    // has to run after the options have been stored.
    Given given;
    return interpretCommandLine<SaverRequest>(
        readCommandLine(args, kOptions, Dashes::OneOrTwo), Help, Version,
        [&](SaverRequest& request, const OptionUse& use) { return take(given, request, use); },
        [&](SaverRequest& request) { return place(given, daemonWindow, request); });
}

std::string saverHelpText() {
    return R"(Usage: digitloom-saver [--root | --window | --window-id ID] [--display DISPLAY]
                       [--integer] [--random-start | --start-frame N]
       digitloom-saver --add-to-xscreensaver
Show digitloom's animation as a screen saver: in a window that a screen saver
daemon made, or in an ordinary window of its own. The picture fills the window
as far as 4:3 allows, centred on black, and stays sharp at any size.

)" + optionsHelp(kOptions, Dashes::OneOrTwo) +
           R"(
An option may be shortened to any prefix that names only it, and '--' ends
the options.
Without --root or --window-id it opens a window titled "digitloom", 800 x 600
to start, which any key that types a character or a close request ends. In a
window it was given it ends on SIGTERM, SIGINT or SIGHUP, when that window is
destroyed, or when the display goes away. Exit status: 0, or 1 when it cannot
draw where it was asked to (or --add-to-xscreensaver leaves the file as it
was), 2 on bad arguments.
)";
}

std::string saverVersionText() {
    return std::string("digitloom-saver (digitloom) ") + kVersion + "\n";
}

} // namespace digitloom
