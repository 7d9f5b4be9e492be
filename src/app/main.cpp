// digitloom: a self-running animation of digit-driven segments on a paletted
// page. It takes no arguments and always ends with status 0.
#include "display/display.h"
#include "driver/driver.h"

#include <functional>
#include <thread>

int main() {
    using namespace digitloom;
    PageDisplay display;
    openWindow(display,
               kWindowNoFrame | kWindowRaisedPriority | kWindowDesktopScale | kWindowElseTerminal);
    {
        // The pattern runs beside this thread, which owns the window.
        std::jthread program(runDriver, std::ref(display.page), std::ref(display.keys));
        serveDisplay(display);
    }
    return 0;
}
