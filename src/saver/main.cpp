// digitloom-saver: the animation as a screen saver, in the window a screen
// saver daemon gives it or in a resizable window of its own.
#include "display/display.h"
#include "driver/driver.h"
#include "saver/options.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    using namespace digitloom;
    const char* daemonWindow = std::getenv("XSCREENSAVER_WINDOW");
    const SaverParse parse = parseSaverArguments(std::vector<std::string>(argv + 1, argv + argc),
                                                 daemonWindow != nullptr ? daemonWindow : "");
    if (parse.outcome != CommandOutcome::Run)
        return answerCommandLine("digitloom-saver", parse.outcome, parse.error, saverHelpText(),
                                 saverVersionText());
    const SaverRequest& request = parse.request;
    PageDisplay display;
    std::string error = "cannot open the display";
    const bool shown =
        request.place == SaverPlace::GivenWindow
            ? showInGivenWindow(display, request.window, request.wholeFactorsOnly, error)
            : openWindow(display,
                         kWindowResizable | (request.wholeFactorsOnly ? kWindowWholeFactors : 0u),
                         "digitloom");
    if (!shown) {
        std::fprintf(stderr, "digitloom-saver: %s\n", error.c_str());
        return 1;
    }
    {
        std::jthread program(runDriver, std::ref(display.page), std::ref(display.keys));
        serveDisplay(display);
    }
    return 0;
}
