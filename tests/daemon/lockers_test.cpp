// digitloom-saver run by the other programs on Debian that run screen saver
// display modes, each as a user's session runs it, on a private Xvfb:
// mate-screensaver, which finds savers through their desktop entries, and
// xsecurelock, which runs the one named in XSECURELOCK_SAVER. The package's
// files are staged and brought into the system's folders for the test's own
// processes only (both run savers only from there); the programs run as the
// unprivileged user nobody, and are watched from outside.
#include <gtest/gtest.h>

#include "daemon/watch.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/wait.h"
#include "support/x_server.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace watch;
using testkit::Process;
using testkit::ScratchDir;
using testkit::waitUntil;
using testkit::XServer;

// A user's session: a fresh home, and the package's files in place.
struct Session {
    Staged staged;
    ScratchDir scratch{"digitloom-session"};
    fs::path home = scratch.path / "home";
    std::string display;
    std::vector<std::string> extraEnvironment;

    explicit Session(const XServer& server) : display(server.name()) {
        fs::create_directories(home);
        fs::permissions(scratch.path,
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }
    std::vector<std::string> environment() const {
        std::vector<std::string> env = {
            "DISPLAY=" + display, "HOME=" + home.string(), "PATH=/usr/bin:/bin",
            std::string("DBUS_SESSION_BUS_ADDRESS=") + testkit::kNoSessionBus,
            // No accessibility bus: GTK's bridge would start one that outlives
            // the session and writes into its home after the home is gone.
            "NO_AT_BRIDGE=1"};
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        return env;
    }
    // A program of the session, with the package's saver in place.
    Process start(const std::vector<std::string>& argv) const {
        return Process::start({.argv = withSaverInPlace(staged, asUser(environment(), argv)),
                               .output = testkit::Output::Captured});
    }
    testkit::Finished run(const std::vector<std::string>& argv) const {
        return testkit::run({.argv = asUser(environment(), argv)});
    }
};

// Ends a program and everything it started, on the way out.
struct Reaper {
    Process& process;
    ~Reaper() {
        killWhatItStarted(process);
        for (const pid_t pid : running(kInstalledSaver))
            kill(pid, SIGKILL);
    }
};

// What xsecurelock leaves behind when it is killed outright: its helpers, and
// the placeholder processes that hold their process groups, one of them
// started after the kill. They would pass to init and outlive the test; the
// test process takes them in instead (a child subreaper), and ends and reaps
// them on the way out, after the X server and the locker's own process (so
// every child left by then is one of them).
struct LockersOrphans {
    LockersOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    LockersOrphans(const LockersOrphans&) = delete;
    LockersOrphans& operator=(const LockersOrphans&) = delete;
    ~LockersOrphans() {
        for (const ProcEntry& p : treeBelow(getpid()))
            if (p.executable.parent_path() == "/usr/libexec/xsecurelock" ||
                p.executable == kInstalledSaver)
                kill(p.pid, SIGKILL);
        for (const ProcEntry& p : treeBelow(getpid()))
            if (p.parent == getpid())
                waitpid(p.pid, nullptr, 0);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
};

// Waits for the installed saver to run, and checks how it was started: in a
// window named by XSCREENSAVER_WINDOW, which covers the screen.
pid_t startedSaver(const XServer& server, const std::vector<std::string>& expectedArgs) {
    pid_t saver = 0;
    waitUntil([&] { return (saver = firstRunning(kInstalledSaver)) != 0; }, 15s, 5ms);
    if (saver == 0) {
        ADD_FAILURE() << "the saver never started";
        return 0;
    }
    std::vector<std::string> args = {kInstalledSaver};
    args.insert(args.end(), expectedArgs.begin(), expectedArgs.end());
    EXPECT_EQ(commandLine(saver), args);
    const std::string window = environmentValue(saver, "XSCREENSAVER_WINDOW");
    EXPECT_FALSE(window.empty());
    XWindowAttributes attributes{};
    if (!window.empty() &&
        XGetWindowAttributes(server.connection(), std::stoul(window, nullptr, 0), &attributes)) {
        EXPECT_EQ(attributes.width, server.width());
        EXPECT_EQ(attributes.height, server.height());
    }
    return saver;
}

// The picture fills the screen's 4:3 part, and keeps moving.
void expectPictureShown(const XServer& server, Clock::time_point since, const char* who) {
    const Showing showing = waitForPicture(server, since, 15s);
    EXPECT_TRUE(showing.fill.whole()) << describe(showing.fill);
    std::printf("%s: start to first light %ld ms, to the picture filling its 4:3 area %ld ms\n",
                who, showing.firstLightMs, showing.filledMs);
    const std::vector<std::uint32_t> first = grabScreen(server);
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(grabScreen(server), first) << "the picture does not move";
}

// mate-screensaver: its settings through GSettings in a file of the user's
// (no dconf service), in a D-Bus session of its own; it shows the desktop
// entry's saver, found through XDG_DATA_DIRS, and ends it when told to
// deactivate.
TEST(MateScreensaver, RunsTheSaverFromItsDesktopEntryAndEndsItOnDeactivation) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for a mount namespace that puts the saver in place";
    XServer server(1280, 1024);
    Session session(server);
    const fs::path config = session.home / "config";
    fs::create_directories(config / "glib-2.0" / "settings");
    std::ofstream(config / "glib-2.0" / "settings" / "keyfile")
        << "[org/mate/screensaver]\n"
           "mode='single'\n"
           "themes=['screensavers-digitloom']\n"
           "lock-enabled=false\n";
    for (const fs::path& p :
         {session.home, config, config / "glib-2.0", config / "glib-2.0" / "settings",
          config / "glib-2.0" / "settings" / "keyfile"})
        handToUser(p);
    const fs::path bus = session.home / "bus";
    session.extraEnvironment = {"XDG_CONFIG_HOME=" + config.string(), "GSETTINGS_BACKEND=keyfile",
                                "XDG_CURRENT_DESKTOP=MATE",
                                "XDG_DATA_DIRS=" + session.staged.dataFolder.string() +
                                    ":/usr/share",
                                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus.string()};

    Process busDaemon = session.start(
        {"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus.string()});
    Reaper busReaper{busDaemon};
    ASSERT_TRUE(waitUntil([&] { return fs::exists(bus); }, 10s, 10ms));
    Process screensaver = session.start({"mate-screensaver", "--no-daemon"});
    Reaper reaper{screensaver};
    ASSERT_TRUE(waitUntil(
        [&] {
            return !screensaver.running() ||
                   session.run({"mate-screensaver-command", "--query"}).status == 0;
        },
        15s, 100ms));
    ASSERT_TRUE(screensaver.running()) << screensaver.capturedErr();

    const auto activated = Clock::now();
    const testkit::Finished activate = session.run({"mate-screensaver-command", "--activate"});
    ASSERT_EQ(activate.status, 0) << activate.out << activate.err;
    const pid_t saver = startedSaver(server, {"--root"});
    ASSERT_NE(saver, 0) << screensaver.capturedErr();
    std::printf("mate-screensaver: activation to saver running %ld ms\n", msSince(activated));
    expectPictureShown(server, activated, "mate-screensaver");

    const auto deactivated = Clock::now();
    const testkit::Finished deactivate = session.run({"mate-screensaver-command", "--deactivate"});
    EXPECT_EQ(deactivate.status, 0) << deactivate.out << deactivate.err;
    EXPECT_TRUE(waitUntil([&] { return ended(saver); }, 1s, 2ms))
        << "the saver still runs a second after deactivation";
    std::printf("mate-screensaver: deactivation to saver ended %ld ms\n", msSince(deactivated));
    EXPECT_TRUE(screensaver.running()) << screensaver.capturedErr();
}

// xsecurelock: it runs the saver named in XSECURELOCK_SAVER in the window it
// names in XSCREENSAVER_WINDOW, and the saver ends with it, whether it is
// told to end or killed outright.
TEST(Xsecurelock, RunsTheSaverAndTheSaverEndsWhenTheLockerGoes) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for a mount namespace that puts the saver in place";
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        LockersOrphans orphans;
        XServer server(1280, 1024);
        Session session(server);
        handToUser(session.home);
        session.extraEnvironment = {"XSECURELOCK_SAVER=" + kInstalledSaver.string()};
        const auto locked = Clock::now();
        Process locker = session.start({"xsecurelock"});
        Reaper reaper{locker};
        // It passes the option every hack takes, with one dash.
        const pid_t saver = startedSaver(server, {"-root"});
        ASSERT_NE(saver, 0) << locker.capturedErr();
        std::printf("xsecurelock: start to saver running %ld ms\n", msSince(locked));
        expectPictureShown(server, locked, "xsecurelock");

        const auto gone = Clock::now();
        ASSERT_EQ(kill(locker.pid(), signal), 0);
        EXPECT_TRUE(waitUntil([&] { return ended(saver); }, 1s, 2ms))
            << "the saver still runs a second after the locker went";
        std::printf("xsecurelock (%s): locker gone to saver ended %ld ms\n", strsignal(signal),
                    msSince(gone));
    }
}

} // namespace
