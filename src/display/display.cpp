#include "display/display.h"

#include "display/end_signals.h"

namespace digitloom {

void openWindow(PageDisplay& display, std::uint32_t flags) {
    installEndSignalHandlers();
    setEndSignalsBlocked(true);
    display.window = openSdlWindow(flags);
    if (!display.window)
        takeTerminal(display.console);
}

void serveDisplay(PageDisplay& display) {
    if (display.window)
        serveWindow(*display.window, display.page, display.keys);
    else
        serveConsole(display.console, display.keys);
}

} // namespace digitloom
