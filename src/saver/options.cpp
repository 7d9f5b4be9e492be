#include "saver/options.h"

#include "version.h"

#include <charconv>

namespace digitloom {

std::optional<unsigned long> parseWindowId(const std::string& text) {
    int base = 10;
    std::size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    std::uint64_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;
    const auto [end, error] = std::from_chars(first, last, value, base);
    if (error != std::errc{} || end != last || value == 0 || value > 0xFFFF'FFFFu)
        return std::nullopt;
    return static_cast<unsigned long>(value);
}

SaverParse parseSaverArguments(const std::vector<std::string>& args,
                               const std::string& daemonWindow) {
    SaverParse result;
    bool root = false;
    std::optional<unsigned long> windowId;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (name.starts_with("--"))
            name.erase(0, 1);
        if (const std::size_t eq = name.find('=');
            name.starts_with("-") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.erase(eq);
        }
        auto flag = [&](const char* option) {
            if (name != option)
                return false;
            if (value)
                result.error = "option '" + args[i] + "' takes no value";
            return true;
        };
        if (name == "-h" || name == "-help") {
            result.outcome = SaverOutcome::Help;
            return result;
        }
        if (name == "-V" || name == "-version") {
            result.outcome = SaverOutcome::Version;
            return result;
        }
        if (flag("-root")) {
            root = true;
        } else if (flag("-integer")) {
            result.request.wholeFactorsOnly = true;
        } else if (name == "-window-id") {
            if (!value) {
                if (i + 1 == args.size()) {
                    result.error = "option '" + args[i] + "' needs a window id";
                    return result;
                }
                value = args[++i];
            }
            windowId = parseWindowId(*value);
            if (!windowId) {
                result.error = "not a window id: '" + *value + "' (hexadecimal 0x..., or decimal)";
                return result;
            }
        } else {
            result.error = "unknown option '" + args[i] + "'";
        }
        if (!result.error.empty())
            return result;
    }
    if (windowId) {
        result.request.place = SaverPlace::GivenWindow;
        result.request.window = *windowId;
    } else if (root) {
        result.request.place = SaverPlace::GivenWindow;
        if (!daemonWindow.empty()) {
            const auto id = parseWindowId(daemonWindow);
            if (!id) {
                result.error = "XSCREENSAVER_WINDOW is not a window id: '" + daemonWindow + "'";
                return result;
            }
            result.request.window = *id;
        }
    }
    result.outcome = SaverOutcome::Run;
    return result;
}

std::string saverHelpText() {
    return R"(Usage: digitloom-saver [--root | --window-id ID] [--integer]
Show digitloom's animation as a screen saver: in a window that a screen saver
daemon made, or in an ordinary window of its own. The picture fills the window
as far as 4:3 allows, centred on black, and stays sharp at any size.

  -root, --root   draw in the window named by XSCREENSAVER_WINDOW, as the
                    daemon sets it, else in the screen's root window
  -window-id ID, --window-id ID
                  draw in the window with this id, hexadecimal (0x...) or
                    decimal; wins over --root
  -integer, --integer
                  enlarge the picture by whole factors only
  -h, --help      display this help and exit
  -V, --version   output version information and exit

Without --root or --window-id it opens a window titled "digitloom", 800 x 600
to start, which any key that types a character or a close request ends. In a
window it was given it ends on SIGTERM, SIGINT or SIGHUP, when that window is
destroyed, or when the display goes away. Exit status: 0, or 1 when it cannot
draw where it was asked to, 2 on bad arguments.
)";
}

std::string saverVersionText() {
    return std::string("digitloom-saver (digitloom) ") + kVersion + "\n";
}

} // namespace digitloom
