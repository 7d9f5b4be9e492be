#include "display/display.h"

#include "display/end_signals.h"

namespace digitloom {

bool openWindow(PageDisplay& display, std::uint32_t flags, std::string title) {
    installEndSignalHandlers();
    setEndSignalsBlocked(true);
    display.window = openSdlWindow(flags, std::move(title));
    if (display.window)
        return true;
    if ((flags & kWindowElseTerminal) == 0)
        return false;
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
    else if (display.given)
        serveGivenWindow(*display.given, display.page, display.keys);
    else
        serveConsole(display.console, display.keys);
}

} // namespace digitloom
