// digitloom-saver run by Debian's screen saver daemon, a client no one here
// wrote, on a private Xvfb: configured as a user would configure it, blanked
// and unblanked with xscreensaver-command, and watched from outside (the
// processes in /proc, the screen through another X connection, the daemon's
// log). The daemon runs no display mode as root, so a test run as root runs
// it as the unprivileged user nobody (through setpriv); any other user runs
// it as itself.
#include <gtest/gtest.h>

#include "daemon/watch.h"
#include "e2e/session.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/wait.h"
#include "support/x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using e2e::Fill;
using e2e::Shown;
using testkit::Process;
using testkit::ScratchDir;
using testkit::waitUntil;
using testkit::XServer;

using watch::commandLine;
using watch::ended;
using watch::environmentValue;
using watch::killWhatItStarted;
using watch::kNobody;
using watch::msSince;
using watch::running;
using watch::sanitizerReports;
using watch::saverEnds;

// --- the daemon's user, home and run --------------------------------------

// A home for the daemon's user with the settings a user picks to run this
// one display mode and nothing else (no lock, splash, fades or power saving),
// and a copy of the saver that the user can reach (the build folder may not
// be open to others). Removed with all in it when this goes away.
struct DaemonHome {
    ScratchDir scratch{"digitloom-daemon"};
    fs::path home = scratch.path / "home";
    fs::path bin = scratch.path / "bin";
    fs::path saver = bin / "digitloom-saver";
    fs::path log = home / "xscreensaver.log";
    bool asNobody = geteuid() == 0;

    explicit DaemonHome(const std::string& programs) {
        fs::create_directories(bin);
        fs::create_directories(home);
        fs::copy_file(DIGITLOOM_SAVER_BINARY, saver);
        // The .xscreensaver file is X resources without the leading '*'.
        std::ofstream(home / ".xscreensaver") << "mode:\t\tone\n"
                                                 "selected:\t0\n"
                                                 "lock:\t\tFalse\n"
                                                 "splash:\t\tFalse\n"
                                                 "fade:\t\tFalse\n"
                                                 "unfade:\t\tFalse\n"
                                                 "dpmsEnabled:\tFalse\n"
                                                 "programs:\t"
                                              << programs << "\n";
        fs::permissions(scratch.path, fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
        if (asNobody)
            for (const fs::path& p : {home, home / ".xscreensaver"})
                if (chown(p.c_str(), kNobody, kNobody) != 0)
                    throw std::runtime_error("cannot hand " + p.string() + " to nobody");
    }

    // A command line run as the daemon's user, with only the environment a
    // session would give it.
    std::vector<std::string> command(const std::string& display,
                                     const std::vector<std::string>& args) const {
        std::vector<std::string> argv;
        if (asNobody)
            argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        // Joined with append: GCC 12 at -O1 takes a temporary string's
        // operator+ for a copy out of bounds (-Warray-bounds).
        const auto joined = [](std::string a, const std::string& b, const std::string& c = {}) {
            return a.append(b).append(c);
        };
        argv.insert(argv.end(),
                    {"env", "-i", joined("DISPLAY=", display), joined("HOME=", home.string()),
                     joined("PATH=", bin.string(), ":/usr/bin:/bin"),
                     joined("DBUS_SESSION_BUS_ADDRESS=", testkit::kNoSessionBus)});
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    std::string logText() const { return testkit::readFile(log); }
};

// The daemon, and on the way out whatever it left running: its subprocesses
// and any copy of the saver, even one its parent no longer waits for.
struct Daemon {
    const DaemonHome& home;
    Process process;

    Daemon(const DaemonHome& h, const XServer& server)
        : home(h),
          process(Process::start(
              {.argv = h.command(server.name(), {"xscreensaver", "--no-splash", "--log", h.log}),
               .output = testkit::Output::Discarded})) {}
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon() {
        killWhatItStarted(process);
        for (const pid_t pid : running(home.saver))
            kill(pid, SIGKILL);
    } // then the Process kills the daemon itself, if it still runs, and reaps it
};

// xscreensaver-command with these arguments, run as the daemon's user;
// its exit status, and what it printed for a failure's message.
testkit::Finished tellDaemon(const DaemonHome& home, const XServer& server,
                             const std::string& request) {
    return testkit::run(
        {.argv = home.command(server.name(), {"timeout", "10", "xscreensaver-command", request})});
}

// --- the test -------------------------------------------------------------

// One blanking as a user's session sees it, on a 1280 x 1024 screen where the
// picture is 1280 x 960 at y = 32 with black bands above and below: the
// daemon starts the saver in its full-screen window, the saver fills its 4:3
// part, and on unblanking the daemon ends it and it is gone within a second.
TEST(Daemon, RunsTheSaverFullScreenAndEndsItOnUnblanking) {
    XServer server(1280, 1024);
    DaemonHome home("digitloom-saver -root");
    Daemon daemon(home, server);

    // It answers once it has taken the display.
    const auto startup = Clock::now();
    ASSERT_TRUE(waitUntil(
        [&] {
            return !daemon.process.running() || tellDaemon(home, server, "-version").status == 0;
        },
        15s, 100ms));
    ASSERT_TRUE(daemon.process.running()) << "the daemon ended:\n" << home.logText();
    std::printf("daemon answering after %ld ms\n", msSince(startup));

    const auto activated = Clock::now();
    const testkit::Finished activate = tellDaemon(home, server, "-activate");
    ASSERT_EQ(activate.status, 0) << activate.out << activate.err << home.logText();

    // A saver that cannot start, or ends at once, shows in the log as a
    // child that ended; then the wait stops there instead of watching the
    // daemon start it again and again.
    pid_t saver = 0;
    waitUntil(
        [&] {
            const std::vector<pid_t> pids = running(home.saver);
            saver = pids.empty() ? 0 : pids.front();
            // In the midst of its exec a process already shows the new
            // program but not yet its arguments.
            if (saver != 0 && commandLine(saver).empty())
                saver = 0;
            return saver != 0 || !saverEnds(home.logText()).empty();
        },
        10s, 5ms);
    ASSERT_NE(saver, 0) << "the saver never started:\n" << home.logText();
    const long upMs = msSince(activated);
    std::printf("activation to saver running: %ld ms\n", upMs);

    // As the daemon runs display modes: "-root" on the command line reaches
    // it as "--root", and XSCREENSAVER_WINDOW names the daemon's window, an
    // override-redirect window over the whole screen.
    EXPECT_EQ(commandLine(saver), (std::vector<std::string>{"digitloom-saver", "--root"}));
    const std::string window = environmentValue(saver, "XSCREENSAVER_WINDOW");
    ASSERT_FALSE(window.empty());
    XWindowAttributes attributes{};
    ASSERT_TRUE(
        XGetWindowAttributes(server.connection(), std::stoul(window, nullptr, 0), &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 1024);

    const auto grabScreen = [&] { return watch::grabScreen(server); };
    const Shown area{0, 32, 1280, 960};
    std::vector<std::uint32_t> screen;
    Fill fill;
    long firstLightMs = -1;
    const bool filled = waitUntil(
        [&] {
            screen = grabScreen();
            fill = e2e::fillOf(screen, server.width(), server.height(), area);
            if (firstLightMs < 0 && fill.litInside > 0)
                firstLightMs = msSince(activated);
            return fill.whole();
        },
        10s, 50ms);
    EXPECT_TRUE(filled) << e2e::describe(fill);
    const long filledMs = msSince(activated);
    std::printf("activation to first light: %ld ms; to the picture filling its 4:3 area: %ld ms\n",
                firstLightMs, filledMs);

    // A whole fill comes only once the palette has turned; from there the
    // picture moves on, and fills its area still.
    std::vector<std::uint32_t> later;
    EXPECT_TRUE(waitUntil(
        [&] {
            later = grabScreen();
            return later != screen;
        },
        2s, 20ms))
        << "the picture stands still";
    const Fill laterFill = e2e::fillOf(later, server.width(), server.height(), area);
    EXPECT_TRUE(laterFill.whole()) << e2e::describe(laterFill);
    EXPECT_FALSE(ended(saver)) << "the saver did not stay:\n" << home.logText();
    EXPECT_EQ(saverEnds(home.logText()), "");

    const auto deactivated = Clock::now();
    const testkit::Finished deactivate = tellDaemon(home, server, "-deactivate");
    EXPECT_EQ(deactivate.status, 0) << deactivate.out << deactivate.err;
    const watch::Unblanking unblanking = watch::watchUnblanking(
        saver, [&] { return home.logText(); }, deactivated);
    EXPECT_GE(unblanking.toldMs, 0) << "the daemon never ended the saver:\n" << home.logText();
    EXPECT_GE(unblanking.afterToldMs, 0)
        << "the saver still runs a second after the daemon ended it:\n"
        << home.logText();
    const long goneMs = unblanking.goneMs;
    std::printf("deactivation to the daemon ending the saver: %ld ms; to saver gone: %ld ms\n",
                unblanking.toldMs, goneMs);
    RecordProperty("activation_to_saver_ms", static_cast<int>(upMs));
    RecordProperty("activation_to_filled_ms", static_cast<int>(filledMs));
    RecordProperty("deactivation_to_gone_ms", static_cast<int>(goneMs));

    const testkit::Finished exit = tellDaemon(home, server, "-exit");
    EXPECT_EQ(exit.status, 0) << exit.out << exit.err;
    const std::optional<int> status = daemon.process.waitExit(5s);
    ASSERT_TRUE(status) << "the daemon did not exit";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(running(home.saver).empty());
    // A sanitizer reports on the saver's way out.
    EXPECT_EQ(sanitizerReports(home.logText()), "");
}

} // namespace
