// digitloom.scr: digitloom as a Windows screen saver (scr/arguments.h for
// its command line). /s runs the program's pattern full screen over every
// monitor until a key, a click or a move of the mouse; /p shows it in the
// preview window given until that window goes; /c and no argument show a
// box saying there are no settings. Status 0, or 2 with one line on stderr
// for a command line it does not take.
#include "display/display.h"
#include "driver/driver.h"
#include "scr/arguments.h"

#include <cstdio>
#include <functional>
#include <thread>

int main(int argc, char** argv) {
    using namespace digitloom;
    const SaverCommand command =
        readSaverArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (command.mode == SaverMode::error) {
        std::fprintf(stderr, "digitloom.scr: %s\n", command.error.c_str());
        return 2;
    }
    if (command.mode == SaverMode::settings) {
        showNoSettingsBox(command.window, "digitloom");
        return 0;
    }
    PageDisplay display;
    std::string error;
    const bool shown = command.mode == SaverMode::screen
                           ? openSaverScreen(display, error)
                           : showInPreview(display, command.window, error);
    if (!shown) {
        std::fprintf(stderr, "digitloom.scr: %s\n", error.c_str());
        return 1;
    }
    {
        // The pattern runs beside this thread, which owns the window.
        std::jthread program(runDriver, std::ref(display.page), std::ref(display.keys));
        serveDisplay(display);
    }
    return 0;
}
