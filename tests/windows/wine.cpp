/*
 * Runs the Windows programs under Wine for the tests and judges what their windows show. main
 * registers one WineSession, whose SetUp builds the X server, the scratch prefix and the
 * environment, then starts the Wine server and makes the prefix. The functions that run or start a
 * program take that environment through session(), so they work only once SetUp has filled it.
 * TearDown ends the server, looks through /proc for processes still holding the prefix, and then
 * drops the folder and the display.
 */
#include "wine.h"

#include "support/wait.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace wine {

using namespace std::chrono_literals;

namespace {

WineSession* current = nullptr;

// The processes whose environment holds this exact variable.
std::vector<std::string> processesWith(const std::string& variable) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        // Entries of /proc whose names are not all digits are not processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that has gone, or whose environment may not be read, gives an empty string
        // here and so matches nothing.
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        const std::string environ((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        // Entries in environ are separated by NUL bytes. Matching the NUL on both sides, or the
        // start of the file, keeps WINEPREFIX=/a/prefix from matching WINEPREFIX=/a/prefix2.
        if (environ.find(std::string(1, '\0') + variable + '\0') == std::string::npos &&
            !environ.starts_with(variable + '\0'))
            continue;
        std::string name = testkit::readFile(entry.path() / "comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        found.push_back(pid + " " + name);
    }
    return found;
}

} // namespace

WineSession& session() {
    return *current;
}

testkit::Finished runWine(const std::vector<std::string>& argv) {
    return testkit::run({argv, session().environment()});
}

void WineSession::SetUp() {
    // Set before anything else, since runWine below already reads the environment through
    // session().
    current = this;
    server_ = std::make_unique<testkit::XServer>(kScreenWidth, kScreenHeight, true);
    scratch_.emplace("digitloom-wine");
    prefix_ = (scratch_->path / "prefix").string();
    std::filesystem::create_directory(prefix_);
    environment_ = testkit::onDisplay(server_->name());
    environment_.push_back({"WINEPREFIX", prefix_});
    environment_.push_back({"WINEDEBUG", "-all"});
    environment_.push_back({"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"});
    environment_.push_back({"DBUS_SESSION_BUS_ADDRESS", testkit::kNoSessionBus});
    // The Wine server makes its socket's folder (wine-XXXXXX) in TMPDIR and
    // leaves it there when it ends: in the scratch folder, it goes with it.
    const std::filesystem::path temporary = scratch_->path / "tmp";
    std::filesystem::create_directory(temporary);
    environment_.push_back({"TMPDIR", temporary.string()});
    // The server first, kept running until the end (-p); then the prefix.
    const testkit::Finished server = runWine({"wineserver", "-p"});
    ASSERT_EQ(server.status, 0) << server.err;
    const testkit::Finished boot = runWine({"wineboot", "--init"});
    ASSERT_EQ(boot.status, 0) << boot.err;
}

void WineSession::TearDown() {
    // -k ends the server and -w waits until it has gone. Neither status is checked: the search for
    // leftover processes decides.
    runWine({"wineserver", "-k"});
    runWine({"wineserver", "-w"});
    std::vector<std::string> left;
    // Each try stores its list in left, so after a timeout the loop below reports the last one
    // seen.
    testkit::waitUntil([&] { return (left = processesOf(prefix_)).empty(); }, 10s, 50ms);
    for (const std::string& process : left)
        ADD_FAILURE() << "left running after wineserver -k: " << process;
    // Only now, with the wait for the processes over, does the folder they used go.
    scratch_.reset();
    server_.reset();
}

std::vector<std::string> processesOf(const std::string& prefix) {
    return processesWith("WINEPREFIX=" + prefix);
}

testkit::Process startWindows(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"wine", std::string(WINDOWS_BUILD_DIR "/") + name};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::Process::start({argv, session().environment(), -1, testkit::Output::Captured});
}

testkit::Finished runWindows(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"wine", std::string(WINDOWS_BUILD_DIR "/") + name};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run({argv, session().environment()});
}

WindowsRun::WindowsRun(const std::string& name, const std::vector<std::string>& args,
                       const std::string& title)
    : process(startWindows(name, args)) {
    // The members are initialised in the order declared, so started is taken before the process
    // starts.
    window = e2e::waitForWindow(dpy(), title, 30s);
}

testing::AssertionResult endsWithStatusZero(WindowsRun& run) {
    const auto status = run.process.waitExit(5s);
    testing::AssertionResult ended = e2e::endedWithStatusZero(status);
    if (!ended)
        ended << "; it said: " << run.output();
    return ended;
}

// The window's picture, once it fills `shown` as the page does after the
// ramp's first turn.
testing::AssertionResult fillsWithin(WindowsRun& run, int width, int height,
                                     const e2e::Shown& shown) {
    std::vector<std::uint32_t> picture;
    // The result is not needed: picture keeps the last grab, and fills judges that one even after
    // a timeout. For a 1920 x 1080 screen, shown is 1440 wide (1080 * 4 / 3) and starts at 240,
    // half of the 480 left over.
    testkit::waitUntil(
        [&] {
            picture = e2e::grabWindow(run.dpy(), run.window, width, height);
            return e2e::fillOf(picture, width, height, shown).whole();
        },
        8s, 100ms);
    return e2e::fills(picture, width, height, shown);
}

// Its window shows the page exactly, the pattern moving on from one reading
// to the next.
testing::AssertionResult showsThePageMoving(WindowsRun& run) {
    e2e::PictureSearch search;
    const auto first = e2e::waitForReading(run.screen(), search, {}, -1, 10s);
    if (!first)
        return testing::AssertionFailure() << "the window never showed the page exactly";
    // The first reading's value replaces the -1, so a page that stays at it fails below.
    const auto later = e2e::waitForReading(run.screen(), search, {}, first->values, 5s);
    if (!later)
        return testing::AssertionFailure() << "the page stood still at value " << first->values;
    return testing::AssertionSuccess();
}

} // namespace wine

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // GoogleTest takes ownership of the environment and deletes it, so nothing here does.
    testing::AddGlobalTestEnvironment(new wine::WineSession);
    return RUN_ALL_TESTS();
}
