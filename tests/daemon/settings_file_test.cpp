// `digitloom-saver --add-to-xscreensaver` on a user's own ~/.xscreensaver, as
// the user runs it (nobody, when the tests run as root, so that permissions
// hold): every shape the file can have is either kept whole with our mode
// added, or refused with one line; root keeps it the user's; another program
// writing the file meanwhile loses nothing; and an open settings dialog, which
// would write its own list over ours, leaves the file alone.
#include <gtest/gtest.h>

#include "daemon/watch.h"
#include "saver/hack_list.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/wait.h"
#include "support/x_server.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace watch;
using testkit::ScratchDir;

const std::string kOurMode = "\"digitloom\" " + std::string(DIGITLOOM_SAVER_BINARY) + " --root";

// A home folder of the user's, and the saver run in it.
struct Home {
    ScratchDir scratch{"digitloom-home"};
    fs::path home = scratch.path / "home";
    fs::path dotfile = home / ".xscreensaver";

    Home() {
        fs::create_directories(home);
        fs::permissions(scratch.path,
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        handToUser(home);
    }
    void write(const std::string& text, mode_t mode = 0644) const {
        std::ofstream(dotfile, std::ios::binary) << text;
        chmod(dotfile.c_str(), mode);
        handToUser(dotfile);
    }
    std::vector<std::string> addAsUser() const {
        return asUser({"HOME=" + home.string(), "PATH=/usr/bin:/bin"},
                      {DIGITLOOM_SAVER_BINARY, "--add-to-xscreensaver"});
    }
    // Run as the test's own user (root in CI), with this home.
    testkit::Finished addAsThisUser() const {
        return testkit::run({.argv = {DIGITLOOM_SAVER_BINARY, "--add-to-xscreensaver"},
                             .environment = {{"HOME", home.string()}}});
    }
};

struct stat statOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::string attribute(const fs::path& path, const char* name) {
    char value[64] = {};
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "" : std::string(value, static_cast<std::size_t>(n));
}

// Every shape the file can have, and what the user is told: the modes kept
// and ours added, with the file's owner, mode, extended attributes and line
// ends; or one line, status 1, no wait, and the file as it was. Nothing is
// ever left beside it.
TEST(SettingsFile, EveryShapeIsKeptWholeOrRefusedWithOneLine) {
    const mode_t umaskNow = umask(022);
    umask(umaskNow);
    struct Case {
        const char* name;
        std::function<void(const Home&)> make;
        int status;
        std::string said; // a part of what it prints
        std::function<void(const Home&)> check;
    };
    const std::string list = "mode:\tone\nprograms:\tmaze -root \\n\\\n\t\tqix -root\n";
    const Case cases[] = {
        {"no file", [](const Home&) {}, 0, "added",
         [&](const Home& h) {
             EXPECT_EQ(testkit::readFile(h.dotfile), "programs:\t" + kOurMode + "\n");
             EXPECT_EQ(statOf(h.dotfile).st_mode & 0777, 0666 & ~umaskNow);
             EXPECT_EQ(statOf(h.dotfile).st_uid, statOf(h.home).st_uid);
         }},
        {"0600 with an attribute",
         [&](const Home& h) {
             h.write(list, 0600);
             ASSERT_EQ(setxattr(h.dotfile.c_str(), "user.origin", "mine", 4, 0), 0);
         },
         0, "added",
         [&](const Home& h) {
             EXPECT_EQ(digitloom::hackListModes(testkit::readFile(h.dotfile)),
                       (std::vector<std::string>{"maze -root", "qix -root", kOurMode}));
             const struct stat st = statOf(h.dotfile);
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             EXPECT_EQ(st.st_uid, statOf(h.home).st_uid);
             EXPECT_EQ(attribute(h.dotfile, "user.origin"), "mine");
         }},
        {"CRLF", [](const Home& h) { h.write("mode:\tone\r\nprograms:\tmaze -root\r\n"); }, 0,
         "added",
         [](const Home& h) {
             EXPECT_EQ(testkit::readFile(h.dotfile),
                       "mode:\tone\r\nprograms:\tmaze -root \\n\t" + kOurMode + "\r\n");
         }},
        {"a folder", [](const Home& h) { fs::create_directory(h.dotfile); }, 1, "is a folder",
         [](const Home& h) { EXPECT_TRUE(fs::is_empty(h.dotfile)); }},
        {"a FIFO", [](const Home& h) { ASSERT_EQ(mkfifo(h.dotfile.c_str(), 0644), 0); }, 1,
         "is a FIFO", [](const Home& h) { EXPECT_TRUE(fs::is_fifo(h.dotfile)); }},
        {"a link to a device", [](const Home& h) { fs::create_symlink("/dev/null", h.dotfile); }, 1,
         "is a device", [](const Home&) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
        {"a folder it cannot write in",
         [&](const Home& h) {
             h.write(list);
             chmod(h.home.c_str(), 0555);
         },
         1, "Permission denied",
         [&](const Home& h) {
             EXPECT_EQ(testkit::readFile(h.dotfile), list);
             chmod(h.home.c_str(), 0755);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Home h;
        c.make(h);
        const std::vector<std::string> before = testkit::entriesOf(h.home);
        testkit::Process saver =
            testkit::Process::start({.argv = h.addAsUser(), .output = testkit::Output::Captured});
        const std::optional<int> status = saver.waitExit(10s);
        ASSERT_TRUE(status.has_value()) << "still running after 10 s";
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), c.status) << saver.capturedErr();
        const std::string said = saver.capturedOut() + saver.capturedErr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        c.check(h);
        std::vector<std::string> expected = before;
        if (before.empty() && c.status == 0)
            expected = {".xscreensaver"};
        EXPECT_EQ(testkit::entriesOf(h.home), expected) << "something left beside the file";
    }
}

// Run as root with the user's HOME (as sudo may keep it), the file stays the
// user's: owner, group and mode, and a new one is theirs too.
TEST(SettingsFile, RootLeavesTheFileTheUsers) {
    if (geteuid() != 0)
        GTEST_SKIP() << "root's own run: the tests run as another user";
    const Home existing;
    existing.write("programs:\tmaze -root\n", 0600);
    const Home fresh;
    for (const Home* h : {&existing, &fresh}) {
        const testkit::Finished run = h->addAsThisUser();
        EXPECT_EQ(run.status, 0) << run.err;
        const struct stat st = statOf(h->dotfile);
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNobody);
        EXPECT_EQ(st.st_mode & 0777, h == &existing ? 0600u : 0644u);
    }
}

// Another program that edits the file over and over while ours is added:
// the settings dialog's way (read, write a file beside it, rename it over),
// 18 ms from read to rename and every 50-150 ms; or rewriting it in place (truncate, then write),
// as an editor or a script does. Each edit bumps a count in the file's first
// line, which the writer expects to find there next time. Against a writer
// that never stops, the attempts are bounded: on a busy machine (a sanitized
// build, the disk's syncs slow) a run may leave the file alone and say so.
struct Writer {
    enum class Way { Renaming, InPlace };
    const Home& home;
    Way way;
    std::atomic<bool> stop{false};
    int lostEdits = 0; // times it found another count than its own last one
    std::jthread thread;

    Writer(const Home& h, Way w) : home(h), way(w), thread([this] { run(); }) {}
    ~Writer() { finish(); }
    void finish() {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    void run() {
        std::minstd_rand random(static_cast<unsigned>(way == Way::Renaming ? 1 : 2));
        for (long count = 0; !stop; ++count) {
            std::string text = testkit::readFile(home.dotfile);
            const std::size_t line = text.find('\n');
            if (text.rfind("# edit ", 0) != 0 || line == std::string::npos) {
                ++lostEdits; // the whole file, with the count
                return;
            }
            if (text.substr(7, line - 7) != std::to_string(count))
                ++lostEdits;
            text.replace(0, line, "# edit " + std::to_string(count + 1));
            if (way == Way::Renaming) {
                std::this_thread::sleep_for(18ms);
                const fs::path beside = home.home / ".xscreensaver.tmp";
                std::ofstream(beside, std::ios::binary) << text;
                fs::rename(beside, home.dotfile);
                std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 100));
            } else {
                const int fd = open(home.dotfile.c_str(), O_WRONLY | O_TRUNC);
                // In blocks, as a writer's buffer goes out.
                for (std::size_t at = 0; at < text.size(); at += 4096)
                    EXPECT_GT(::write(fd, text.data() + at,
                                      std::min<std::size_t>(4096, text.size() - at)),
                              0);
                close(fd);
                std::this_thread::sleep_for(100ms);
            }
        }
    }
};

TEST(SettingsFile, AnotherWriterMeanwhileLosesNothing) {
    const std::string settings = testkit::readFile(DIGITLOOM_SETTINGS_WRITTEN);
    const std::vector<std::string> modes = digitloom::hackListModes(settings);
    std::vector<std::string> withOurs = modes;
    withOurs.push_back(kOurMode);
    for (const Writer::Way way : {Writer::Way::Renaming, Writer::Way::InPlace}) {
        SCOPED_TRACE(way == Writer::Way::Renaming ? "renaming" : "in place");
        int lost = 0, gaveUp = 0;
        constexpr int kRuns = 20;
        for (int run = 0; run < kRuns; ++run) {
            const Home h;
            h.write("# edit 0\n" + settings);
            testkit::Finished added;
            int lostEdits = 0;
            {
                Writer writer(h, way);
                std::this_thread::sleep_for(std::chrono::milliseconds(run * 7 % 50));
                added = h.addAsThisUser();
                writer.finish();
                lostEdits = writer.lostEdits;
            }
            // Added, or (a writer that never stops, on a busy machine) left
            // alone after its bounded attempts, saying so: nothing else.
            const std::string after = testkit::readFile(h.dotfile);
            const bool leftAlone = added.status == 1 &&
                                   added.err.find("kept changing") != std::string::npos &&
                                   digitloom::hackListModes(after) == modes;
            const bool whole =
                lostEdits == 0 &&
                ((added.status == 0 && digitloom::hackListModes(after) == withOurs) || leftAlone);
            lost += whole ? 0 : 1;
            gaveUp += leftAlone ? 1 : 0;
            EXPECT_TRUE(whole) << "run " << run << ": status " << added.status << ", " << lostEdits
                               << " edits lost, " << added.out << added.err;
        }
        EXPECT_LT(gaveUp, kRuns) << "never added beside this writer";
        std::printf("%s: %d runs of %d lost something, %d left the file alone\n",
                    way == Writer::Way::Renaming ? "renaming every 68-168 ms"
                                                 : "rewriting in place every 100 ms",
                    lost, kRuns, gaveUp);
    }
}

// The daemon's settings dialog reads the file once, when it opens, and
// writes the list it read over it when it next saves: while the user has it
// open, the file is left alone and the user told; once it is closed, ours is
// added.
TEST(SettingsFile, AnOpenSettingsDialogLeavesTheFileAlone) {
    testkit::XServer server(1024, 768);
    const Home h;
    const std::string list = "programs:\tmaze -root\n";
    h.write(list);
    testkit::Process dialog = testkit::Process::start(
        {.argv =
             asUser({"HOME=" + h.home.string(), "DISPLAY=" + server.name(), "PATH=/usr/bin:/bin",
                     std::string("DBUS_SESSION_BUS_ADDRESS=") + testkit::kNoSessionBus},
                    {"xscreensaver-settings"}),
         .output = testkit::Output::Discarded});
    ASSERT_TRUE(testkit::waitUntil(
        [&] { return firstRunning("/usr/bin/xscreensaver-settings") != 0; }, 10s, 20ms));
    const testkit::Finished refused = testkit::run({.argv = h.addAsUser()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("xscreensaver-settings is open"), std::string::npos) << refused.err;
    EXPECT_EQ(testkit::readFile(h.dotfile), list);

    kill(dialog.pid(), SIGTERM); // closed
    ASSERT_TRUE(dialog.waitExit(5s));
    const testkit::Finished added = testkit::run({.argv = h.addAsUser()});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(digitloom::hackListModes(testkit::readFile(h.dotfile)),
              (std::vector<std::string>{"maze -root", kOurMode}));
}

} // namespace
