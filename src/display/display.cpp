/*
 * Opens one source of keys and picture, then serves it on the same thread. The open functions set
 * up the end signals before anything else and leave at most one of the window pointers set;
 * serveDisplay goes by which one that is and serves the console when none is.
 */
#include "display/display.h"

#include "display/end_signals.h"

#include <filesystem>

namespace digitloom {
namespace {

std::string executableTitle() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.stem().empty())
        return "digitloom";
    return exe.stem().string();
}

} // namespace

bool openWindow(PageDisplay& display, std::uint32_t flags, std::string title) {
    installEndSignalHandlers();
    // Blocked before a window is opened, so that threads started while opening it inherit the mask
    // too.
    setEndSignalsBlocked(true);
    if (title.empty())
        title = executableTitle();
    if ((flags & kWindowOnX) == 0 && waylandWanted())
        display.wayland = openWaylandWindow(flags, title, display.keys);
    if (display.wayland)
        return true;
    display.window = openSdlWindow(flags, std::move(title));
    if (display.window)
        return true;
    if ((flags & kWindowElseTerminal) == 0)
        return false;
    // Success even if standard input is no terminal: serveConsole reads whatever is there.
    takeTerminal(display.console);
    return true;
}

bool showInGivenWindow(PageDisplay& display, unsigned long window, bool wholeFactorsOnly,
                       std::string& error) {
    installEndSignalHandlers();
    setEndSignalsBlocked(true);
    display.given = openGivenWindow(window, wholeFactorsOnly, error);
    return display.given != nullptr;
}

void serveDisplay(PageDisplay& display) {
    if (display.window)
        serveWindow(*display.window, display.page, display.keys);
    else if (display.wayland)
        serveWaylandWindow(*display.wayland, display.page, display.keys);
    else if (display.given)
        serveGivenWindow(*display.given, display.page, display.keys);
    else
        serveConsole(display.console, display.keys);
}

} // namespace digitloom
