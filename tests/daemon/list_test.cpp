// digitloom-saver added to a new user's list of display modes in
// ~/.xscreensaver as the README says, and run by Debian's screen saver daemon
// from there, on a private Xvfb: the package's files staged and brought into
// /usr/libexec/xscreensaver for the test's processes only, the daemon and the
// user's commands run as the unprivileged user nobody, and watched from
// outside (the daemon's log, the processes in /proc, the screen).
#include <gtest/gtest.h>

#include "daemon/watch.h"
#include "saver/hack_list.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/wait.h"
#include "support/x_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace watch;
using testkit::Process;
using testkit::ScratchDir;
using testkit::waitUntil;
using testkit::XServer;

// --- a new user, with the package's files in place ------------------------

// A user with a fresh home, who has just installed the package: the build
// staged as the package installs it and brought into /usr/libexec/xscreensaver
// for this user's processes only. Every program of the user runs as nobody
// when the test runs as root (the daemon runs no display mode as root).
struct NewUser {
    Staged staged;
    ScratchDir scratch{"digitloom-user"};
    fs::path home = scratch.path / "home";
    fs::path dotfile = home / ".xscreensaver";
    fs::path log = home / "xscreensaver.log";
    std::string display;

    NewUser(const XServer& server, const std::optional<std::string>& dotfileText)
        : display(server.name()) {
        fs::create_directories(home);
        if (dotfileText) {
            std::ofstream(dotfile) << *dotfileText;
            handToUser(dotfile);
        }
        fs::permissions(scratch.path,
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        handToUser(home);
    }

    std::vector<std::string> environment() const {
        return {"DISPLAY=" + display, "HOME=" + home.string(), "PATH=/usr/bin:/bin",
                std::string("DBUS_SESSION_BUS_ADDRESS=") + testkit::kNoSessionBus};
    }
    // A command of the user's session, with the package's saver in place.
    std::vector<std::string> command(const std::vector<std::string>& argv) const {
        return withSaverInPlace(staged, asUser(environment(), argv));
    }
    testkit::Finished tell(const std::vector<std::string>& request) const {
        std::vector<std::string> argv = {"timeout", "10", "xscreensaver-command"};
        argv.insert(argv.end(), request.begin(), request.end());
        return testkit::run({.argv = asUser(environment(), argv)});
    }
    std::string logText() const { return testkit::readFile(log); }
};

// The daemon in the user's session, and on the way out whatever it left
// running.
struct UserDaemon {
    Process process;
    explicit UserDaemon(const NewUser& user)
        : process(Process::start(
              {.argv = user.command({"xscreensaver", "--no-splash", "--log", user.log}),
               .output = testkit::Output::Discarded})) {}
    UserDaemon(const UserDaemon&) = delete;
    UserDaemon& operator=(const UserDaemon&) = delete;
    ~UserDaemon() { killWhatItStarted(process); }
};

bool answering(const NewUser& user, UserDaemon& daemon) {
    waitUntil([&] { return !daemon.process.running() || user.tell({"-version"}).status == 0; }, 15s,
              100ms);
    return daemon.process.running();
}

// The display modes the daemon started, in order, as its log records them:
// `forked "COMMAND" in pid N on window W` (helpers it forks name no window).
std::vector<std::string> forkedModes(const std::string& log) {
    std::vector<std::string> modes;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find(": forked \"");
        const std::size_t end = line.rfind("\" in pid ");
        if (start != std::string::npos && end != std::string::npos &&
            line.find(" on window ", end) != std::string::npos)
            modes.push_back(line.substr(start + 10, end - start - 10));
    }
    return modes;
}

// The mode the daemon starts once it has started `before` of them, as its log
// names it; empty when it starts none within 15 s (a request that blanks the
// screen first fades it out when the user's settings fade, 3 s).
std::string modeStartedAfter(const NewUser& user, std::size_t before) {
    std::string started;
    waitUntil(
        [&] {
            const std::vector<std::string> modes = forkedModes(user.logText());
            if (modes.size() > before)
                started = modes.back();
            return !started.empty();
        },
        15s, 10ms);
    return started;
}

// Selects the n-th mode (from 1) and returns the command the daemon started
// for it; empty when it started none. (xscreensaver-command is only an X
// client: it runs as the test's user, which saves two programs' start-up in
// each of the hundreds of selections a list takes.)
std::string selectMode(const NewUser& user, int n) {
    const std::size_t before = forkedModes(user.logText()).size();
    if (testkit::run({.argv = {"xscreensaver-command", "-select", std::to_string(n)},
                      .environment = testkit::onDisplay(user.display)})
            .status != 0)
        return {};
    return modeStartedAfter(user, before);
}

// The name the daemon knows a mode by, when it adds the modes of its own list
// that the user's lacks: the name the mode gives itself in quotes, else its
// program's file name, compared in any case.
std::string modeName(const std::string& mode) {
    const std::size_t quote = mode.find('"');
    std::string name;
    if (quote != std::string::npos && quote < mode.find(' ', mode.find_first_not_of("- \t"))) {
        name = mode.substr(quote + 1, mode.find('"', quote + 1) - quote - 1);
    } else {
        std::string command = mode;
        if (const std::size_t colon = command.find(": "); colon != std::string::npos)
            command = command.substr(colon + 2); // a visual
        command = command.substr(command.find_first_not_of("- \t"));
        name = fs::path(command.substr(0, command.find(' '))).filename();
    }
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// The system's list, from the daemon's app-defaults file.
std::vector<std::string> systemModes() {
    std::string text = testkit::readFile("/etc/X11/app-defaults/XScreenSaver");
    // A resource there is "*programs:"; in the user's file, "programs:".
    for (std::size_t at = text.find("\n*programs:"); at != std::string::npos;
         at = text.find("\n*programs:", at + 1))
        text.erase(at + 1, 1);
    return digitloom::hackListModes(text);
}

// The list the daemon runs from a file listing these modes: the file's own,
// then every mode of the system's whose name they do not hold. As the daemon
// starts them, without the '-' of a mode switched off, nor a visual or name.
std::vector<std::string> expectedList(const std::vector<std::string>& own) {
    std::vector<std::string> list = own;
    for (const std::string& mode : systemModes()) {
        const bool held = std::any_of(own.begin(), own.end(), [&](const std::string& o) {
            return modeName(o) == modeName(mode);
        });
        if (!held)
            list.push_back(mode);
    }
    for (std::string& mode : list) {
        if (const std::size_t quote = mode.rfind('"'); quote != std::string::npos)
            mode = mode.substr(mode.find_first_not_of(" \t", quote + 1));
        else if (const std::size_t colon = mode.find(": "); colon != std::string::npos)
            mode = mode.substr(mode.find_first_not_of(" \t", colon + 1));
        mode = mode.substr(mode.find_first_not_of("- \t"));
    }
    return list;
}

// Checks the daemon's list against `expected` where it matters, by selecting
// modes (a mode's number selects it, from 1): the first two, the file's last
// own mode and the two after it, the last, and past the end, where the
// selection wraps round to the first two: so the list has exactly the
// expected length and its seams lie where expected. (Selecting all of its
// some 250 modes takes minutes.)
void expectDaemonList(const NewUser& user, const std::vector<std::string>& expected,
                      std::size_t ownModes) {
    const std::size_t n = expected.size();
    // The daemon passes -root on as --root.
    const auto normal = [](std::string command) {
        for (std::size_t at = command.find(" -root"); at != std::string::npos;
             at = command.find(" -root", at + 2))
            command.insert(at + 1, "-");
        return command;
    };
    for (const std::size_t at : {std::size_t{1}, std::size_t{2}, std::max<std::size_t>(ownModes, 1),
                                 ownModes + 1, ownModes + 2, n, n + 1, n + 2})
        EXPECT_EQ(normal(selectMode(user, static_cast<int>(at))), normal(expected[(at - 1) % n]))
            << "mode " << at << " of " << n;
}

// Unblanks and waits for the daemon's graphics process to have gone (after
// its fade, when the user's settings fade). The daemon may log its end late.
void unblank(const NewUser& user, const UserDaemon& daemon) {
    EXPECT_EQ(user.tell({"-deactivate"}).status, 0);
    const auto graphicsRunning = [&] {
        for (const pid_t pid : descendantsOf(daemon.process.pid())) {
            std::error_code gone;
            if (!ended(pid) &&
                fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", gone).filename() ==
                    "xscreensaver-gfx")
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return !graphicsRunning(); }, 15s, 20ms)) << user.logText();
}

// Blanks the screen as the daemon does when the user is idle, and returns
// the mode it started.
std::string blankedWith(const NewUser& user) {
    const std::size_t before = forkedModes(user.logText()).size();
    EXPECT_EQ(user.tell({"-activate"}).status, 0);
    return modeStartedAfter(user, before);
}

// What the daemon runs, and the mode in the file that runs it, with the name
// its list and its dialog show.
const std::string kOurCommand = kInstalledSaver.string() + " --root";
const std::string kOurMode = "\"digitloom\" " + kOurCommand;

// A list kept by hand: a mode with options of its own, one switched off with
// a visual and a name of its own (so the daemon still adds the system's
// greynetic behind the list), and one of the system's, which mode one picks.
const char* const kHandEdited = "# my screen saver\n"
                                "mode:\t\tone\n"
                                "selected:\t2\n"
                                "fade:\t\tFalse\n"
                                "unfade:\t\tFalse\n"
                                "programs:\tqix -root -solid -segments 100 \\n\\\n"
                                "  - default: \"Grey boxes\" greynetic --root \\n\\\n"
                                "\t\tmaze --root\n"
                                "lock:\t\tFalse\n";

// The step the README gives a user, from each of the ways a user's
// ~/.xscreensaver can stand: the daemon's list afterwards holds every mode
// it held before, in the same order, and ours; selecting ours runs the
// installed saver, which fills the screen's 4:3 part, and unblanking ends it.
TEST(DaemonList, AddingOursKeepsEveryModeAndRunsTheInstalledSaver) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for a mount namespace that puts the saver in place";
    struct Case {
        const char* name;
        std::optional<std::string> dotfile;
    };
    const Case cases[] = {
        {"no ~/.xscreensaver", std::nullopt},
        {"written by the settings dialog", testkit::readFile(DIGITLOOM_SETTINGS_WRITTEN)},
        {"edited by hand", kHandEdited},
        // CRLF line ends: a line ends at its newline, so this list is one line.
        {"edited by hand, CRLF",
         "fade:\t\tFalse\r\nunfade:\t\tFalse\r\n"
         "programs:\tqix -root \\n - greynetic --root\r\nlock:\t\tFalse\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XServer server(1280, 1024);
        NewUser user(server, c.dotfile);
        UserDaemon daemon(user);
        ASSERT_TRUE(answering(user, daemon)) << "the daemon ended:\n" << user.logText();

        const std::vector<std::string> own = digitloom::hackListModes(c.dotfile.value_or(""));
        const std::vector<std::string> before = expectedList(own);
        ASSERT_GT(before.size(), 200u) << "the system's modes are missing";
        expectDaemonList(user, before, own.size());
        unblank(user, daemon);

        // In mode one, the mode the user picked.
        const bool modeOne = c.dotfile == kHandEdited;
        if (modeOne) {
            EXPECT_EQ(blankedWith(user), "maze --root");
            unblank(user, daemon);
        }

        const testkit::Finished step =
            testkit::run({.argv = user.command({kInstalledSaver, "--add-to-xscreensaver"})});
        ASSERT_EQ(step.status, 0) << step.out << step.err;
        EXPECT_EQ(step.out, "digitloom-saver: added '" + kOurMode + "' to the display modes in " +
                                user.dotfile.string() + "\n");
        const std::string written = testkit::readFile(user.dotfile);
        std::vector<std::string> ownModes = own;
        ownModes.push_back(kOurMode);
        EXPECT_EQ(digitloom::hackListModes(written), ownModes) << written;

        std::vector<std::string> withOurs = own;
        withOurs.push_back(kOurMode);
        const std::vector<std::string> after = expectedList(withOurs);
        std::vector<std::string> expected = before;
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(own.size()), kOurCommand);
        ASSERT_EQ(after, expected) << "ours is a mode the system's list lacks";
        expectDaemonList(user, after, withOurs.size());
        unblank(user, daemon);

        // The selection still names the mode it named.
        if (modeOne) {
            EXPECT_EQ(blankedWith(user), "maze --root");
            unblank(user, daemon);
        }

        // Ours, as the daemon runs it.
        const auto ours = std::find(after.begin(), after.end(), kOurCommand);
        ASSERT_NE(ours, after.end());
        const auto selected = Clock::now();
        ASSERT_EQ(selectMode(user, static_cast<int>(ours - after.begin()) + 1), kOurCommand);
        pid_t saver = 0;
        ASSERT_TRUE(
            waitUntil([&] { return (saver = firstRunning(kInstalledSaver)) != 0; }, 5s, 5ms))
            << user.logText();
        EXPECT_EQ(commandLine(saver), (std::vector<std::string>{kInstalledSaver, "--root"}));
        const Showing showing = waitForPicture(server, selected, 10s);
        EXPECT_TRUE(showing.fill.whole()) << describe(showing.fill);
        std::printf("%s: selected to the picture filling its 4:3 area: %ld ms\n", c.name,
                    showing.filledMs);
        const auto deactivated = Clock::now();
        EXPECT_EQ(user.tell({"-deactivate"}).status, 0);
        const Unblanking unblanking = watchUnblanking(
            saver, [&] { return user.logText(); }, deactivated);
        EXPECT_GE(unblanking.toldMs, 0) << "the daemon never ended the saver";
        EXPECT_GE(unblanking.afterToldMs, 0)
            << "the saver still runs a second after the daemon ended it";
        std::printf("%s: deactivation to the daemon ending the saver: %ld ms; to saver gone: %ld "
                    "ms\n",
                    c.name, unblanking.toldMs, unblanking.goneMs);

        // Once is enough: a second time changes nothing.
        const testkit::Finished again =
            testkit::run({.argv = user.command({kInstalledSaver, "--add-to-xscreensaver"})});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, "digitloom-saver: already among the display modes in " +
                                 user.dotfile.string() + "\n");
        EXPECT_EQ(testkit::readFile(user.dotfile), written);

        EXPECT_EQ(user.tell({"-exit"}).status, 0);
        EXPECT_TRUE(daemon.process.waitExit(5s));
        EXPECT_EQ(sanitizerReports(user.logText()), "");
    }
}
// The options the settings file offers, as the daemon's settings dialog
// builds a mode's line from it with every box ticked: the command's own
// arguments, then each box's. The daemon runs the installed saver with all
// of them, and it shows the picture.
TEST(DaemonList, TheSettingsFilesOptionsReachTheSaver) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for a mount namespace that puts the saver in place";
    XServer server(1600, 1200); // twice the page: whole factors fill it too
    Staged settingsSource;
    const std::string xml = testkit::readFile(settingsSource.dataFolder / "xscreensaver" /
                                              "config" / "digitloom-saver.xml");
    std::vector<std::string> args;
    for (const std::string attribute : {" arg=\"", " arg-set=\""})
        for (std::size_t at = xml.find(attribute); at != std::string::npos;
             at = xml.find(attribute, at + 1)) {
            const std::size_t start = at + attribute.size();
            args.push_back(xml.substr(start, xml.find('"', start) - start));
        }
    ASSERT_EQ(args, (std::vector<std::string>{"--root", "--integer", "--random-start"}));
    std::string line = kInstalledSaver.string();
    for (const std::string& arg : args)
        line += " " + arg;

    NewUser user(server, "mode:\t\tone\nselected:\t0\nfade:\t\tFalse\nunfade:\t\tFalse\n"
                         "programs:\t" +
                             line + "\n");
    UserDaemon daemon(user);
    ASSERT_TRUE(answering(user, daemon)) << "the daemon ended:\n" << user.logText();
    const auto activated = Clock::now();
    EXPECT_EQ(blankedWith(user), line);
    pid_t saver = 0;
    ASSERT_TRUE(waitUntil([&] { return (saver = firstRunning(kInstalledSaver)) != 0; }, 5s, 5ms))
        << user.logText();
    std::vector<std::string> expected = {kInstalledSaver};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(commandLine(saver), expected);
    const Showing showing = waitForPicture(server, activated, 10s);
    EXPECT_TRUE(showing.fill.whole()) << describe(showing.fill);
    EXPECT_EQ(saverEnds(user.logText()), "") << "the saver ended by itself";
    unblank(user, daemon);
    EXPECT_TRUE(waitUntil([&] { return ended(saver); }, 1s, 2ms));
    EXPECT_EQ(sanitizerReports(user.logText()), "");
}

} // namespace
