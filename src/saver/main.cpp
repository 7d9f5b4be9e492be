// digitloom-saver: the animation as a screen saver, in the window a screen
// saver daemon gives it or in a resizable window of its own.
#include "display/display.h"
#include "driver/driver.h"
#include "saver/hack_list.h"
#include "saver/options.h"
#include "timing/frames.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// Adds the line that runs this very program, wherever it was installed, to the
// list in ~/.xscreensaver; says what it did in one line.
int addToDaemonList() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const char* home = std::getenv("HOME");
    const passwd* user = getpwuid(getuid());
    const fs::path folder = home != nullptr && *home != '\0' ? home
                            : user != nullptr                ? user->pw_dir
                                                             : "";
    if (error || folder.empty()) {
        std::fprintf(stderr, "digitloom-saver: cannot tell %s\n",
                     error ? "where this program is" : "the home folder");
        return 1;
    }
    const fs::path file = folder / ".xscreensaver";
    // The name in quotes is what the daemon's list and its dialog show.
    const std::string mode = "\"digitloom\" " + self.string() + " --root";
    std::string failure;
    switch (digitloom::addToHackListFile(file, mode, failure)) {
    case digitloom::HackListOutcome::Added:
        std::printf("digitloom-saver: added '%s' to the display modes in %s\n", mode.c_str(),
                    file.c_str());
        return 0;
    case digitloom::HackListOutcome::Named:
        std::printf("digitloom-saver: named the display mode 'digitloom' in %s\n", file.c_str());
        return 0;
    case digitloom::HackListOutcome::AlreadyThere:
        std::printf("digitloom-saver: already among the display modes in %s\n", file.c_str());
        return 0;
    case digitloom::HackListOutcome::Failed:
        break;
    }
    std::fprintf(stderr, "digitloom-saver: %s\n", failure.c_str());
    return 1;
}

// Any frame of the whole run, each as likely as any other.
std::int64_t randomFrame() {
    std::random_device device;
    std::mt19937_64 generator((std::uint64_t{device()} << 32) | device());
    return std::uniform_int_distribution<std::int64_t>(0, digitloom::kLastFrame)(generator);
}

int run(int argc, char** argv) {
    using namespace digitloom;
    const char* daemonWindow = std::getenv("XSCREENSAVER_WINDOW");
    const SaverParse parse = parseSaverArguments(std::vector<std::string>(argv + 1, argv + argc),
                                                 daemonWindow != nullptr ? daemonWindow : "");
    if (parse.outcome != CommandOutcome::Run)
        return answerCommandLine("digitloom-saver", parse.outcome, parse.error, saverHelpText(),
                                 saverVersionText());
    const SaverRequest& request = parse.request;
    if (request.addToDaemonList)
        return addToDaemonList();
    // The display code opens the display that DISPLAY names.
    if (!request.display.empty())
        setenv("DISPLAY", request.display.c_str(), 1);
    const std::int64_t startFrame =
        request.start == SaverStart::Random ? randomFrame() : request.startFrame;

    PageDisplay display;
    std::string error = "cannot open the display";
    const bool shown =
        request.place == SaverPlace::GivenWindow
            ? showInGivenWindow(display, request.window, request.wholeFactorsOnly, error)
            : openWindow(display,
                         kWindowResizable | kWindowOnX |
                             (request.wholeFactorsOnly ? kWindowWholeFactors : 0u),
                         "digitloom");
    if (!shown) {
        std::fprintf(stderr, "digitloom-saver: %s\n", error.c_str());
        return 1;
    }
    {
        std::jthread program(
            [&display, startFrame] { runDriverFrom(display.page, display.keys, startFrame); });
        serveDisplay(display);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Whatever the library throws (memory running out, say) ends it with one
    // line, never an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "digitloom-saver: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "digitloom-saver: failed\n");
    }
    return 1;
}
