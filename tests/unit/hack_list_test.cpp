// Adding digitloom-saver to the screen saver daemon's list in ~/.xscreensaver:
// every mode there stays, in order, and nothing else in the file changes.
#include "saver/hack_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

#include <sys/stat.h>

namespace digitloom {
namespace {

const std::string kOurs = "\"digitloom\" /usr/libexec/xscreensaver/digitloom-saver --root";

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The new text is the old one with one piece put in (and, where asked, the
// selection's number changed): what lies before and after it is unchanged.
void expectOneInsertion(const std::string& before, const std::string& after,
                        const std::string& name) {
    std::size_t prefix = 0;
    while (prefix < before.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    EXPECT_EQ(prefix + suffix, before.size()) << name << ":\n" << after;
}

TEST(HackList, AddsOursAtTheEndKeepingEveryMode) {
    const std::string settingsWritten = readText(DIGITLOOM_SETTINGS_WRITTEN);
    ASSERT_GT(hackListModes(settingsWritten).size(), 200u);
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> modes; // as the file lists them before
    };
    const Case cases[] = {
        {"no file", "", {}},
        {"one line", "mode: one\nprograms: maze -root\n", {"maze -root"}},
        {"one line, no newline at the end", "programs:\tmaze -root", {"maze -root"}},
        {"empty list", "programs:\nmode: one\n", {}},
        {"hand-edited, last mode without \\n",
         "# mine\nprograms:  qix -root \\n\\\n - GL: \"Cubes\" cubes -root -fast \\n\\\n"
         "   mine/bin/foo -x\n\nlock: False\n",
         {"qix -root", "- GL: \"Cubes\" cubes -root -fast", "mine/bin/foo -x"}},
        {"hand-edited, last mode with \\n",
         "programs: a -root \\n\\\n  b -root \\n\nfade: False\n",
         {"a -root", "b -root"}},
        {"continued onto an empty line", "programs: a -root \\\n\nfade: False\n", {"a -root"}},
        {"no list, other settings", "fade:\tFalse\n! programs: commented out\n", {}},
        {"no list, file ending in a continued line", "fade:\tFalse \\\n", {}},
        // A CRLF line ends at its newline, with the carriage return in it, so
        // a backslash before that continues nothing (the daemon reads it so).
        {"CRLF, one line",
         "mode:\tone\r\nprograms:\tmaze -root\r\nlock:\tFalse\r\n",
         {"maze -root"}},
        {"CRLF, continued", "programs:\tqix -root \\n\\\r\n\t\tmaze -root\r\n", {"qix -root"}},
        {"CRLF, empty list", "programs:\r\nmode: one\r\n", {}},
        {"CRLF, no list", "fade:\tFalse\r\nlock:\tFalse\r\n", {}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back(
        {"written by the settings dialog", settingsWritten, hackListModes(settingsWritten)});
    for (const Case& c : all) {
        ASSERT_EQ(hackListModes(c.text), c.modes) << c.name;
        const HackListEdit edit = addToHackList(c.text, kOurs);
        ASSERT_EQ(edit.change, HackListChange::Added) << c.name;
        std::vector<std::string> expected = c.modes;
        expected.push_back(kOurs);
        EXPECT_EQ(hackListModes(edit.text), expected) << c.name << ":\n" << edit.text;
        expectOneInsertion(c.text, edit.text, c.name);
        // A file with CRLF line ends keeps them: every newline added has its
        // carriage return.
        if (c.text.find("\r\n") != std::string::npos) {
            for (std::size_t at = edit.text.find('\n'); at != std::string::npos;
                 at = edit.text.find('\n', at + 1))
                EXPECT_EQ(edit.text[at - 1], '\r') << c.name << ":\n" << edit.text;
        }
        // Once is enough.
        EXPECT_EQ(addToHackList(edit.text, kOurs).change, HackListChange::Unchanged) << c.name;
    }
}

// Ours is known by its program; one without a name of its own is given ours,
// in place, and one with a name the user gave it stays as it is.
TEST(HackList, OursIsKnownByItsProgramAndNamed) {
    struct Case {
        const char* mode;
        HackListChange change;
        const char* after; // the mode as the list holds it afterwards
    };
    const Case cases[] = {
        {"digitloom-saver -root", HackListChange::Named, "\"digitloom\" digitloom-saver -root"},
        {"/usr/local/libexec/xscreensaver/digitloom-saver --root", HackListChange::Named,
         "\"digitloom\" /usr/local/libexec/xscreensaver/digitloom-saver --root"},
        {"- digitloom-saver --root", HackListChange::Named,
         "- \"digitloom\" digitloom-saver --root"},
        {"GL:\tdigitloom-saver --root", HackListChange::Named,
         "GL:\t\"digitloom\" digitloom-saver --root"},
        {"-\tGL: \"My loom\" digitloom-saver --root --integer", HackListChange::Unchanged,
         "-\tGL: \"My loom\" digitloom-saver --root --integer"},
        {"\"digitloom\" /usr/libexec/xscreensaver/digitloom-saver --root", HackListChange::Unchanged,
         "\"digitloom\" /usr/libexec/xscreensaver/digitloom-saver --root"},
    };
    for (const Case& c : cases) {
        // Between two other modes, and continued in the dialog's layout.
        const std::string text = std::string("programs: maze -root \\n\\\n  ") + c.mode +
                                 " \\n\\\n  qix -root\nlock: False\n";
        const HackListEdit edit = addToHackList(text, kOurs);
        EXPECT_EQ(edit.change, c.change) << c.mode;
        if (edit.change == HackListChange::Unchanged)
            continue;
        EXPECT_EQ(hackListModes(edit.text),
                  (std::vector<std::string>{"maze -root", c.after, "qix -root"}))
            << edit.text;
        expectOneInsertion(text, edit.text, c.mode);
        EXPECT_EQ(addToHackList(edit.text, kOurs).change, HackListChange::Unchanged) << c.mode;
    }
    // Every unnamed one of ours, in the settings dialog's own file.
    std::string written = readText(DIGITLOOM_SETTINGS_WRITTEN);
    written.insert(
        written.find('\n', written.find("\t\t\t\tmaze --root")) + 1,
        "\t\t\t\tdigitloom-saver --root \\n\\\n- \t\t\t\tdigitloom-saver --integer \\n\\\n");
    const HackListEdit edit = addToHackList(written, kOurs);
    ASSERT_EQ(edit.change, HackListChange::Named);
    std::vector<std::string> expected = hackListModes(written);
    expected[1] = "\"digitloom\" digitloom-saver --root";
    expected[2] = "- \t\t\t\t\"digitloom\" digitloom-saver --integer";
    EXPECT_EQ(hackListModes(edit.text), expected);
    // Not ours: another program with the name in its arguments, or a comment.
    for (const std::string text :
         {"programs: maze --text digitloom-saver\n", "# programs: digitloom-saver -root\n"})
        EXPECT_EQ(addToHackList(text, kOurs).change, HackListChange::Added) << text;
}

// The daemon reads the selection (mode one) against the file's own list and
// takes a number past it for none: the number that would name ours once it
// is added stays none.
TEST(HackList, SelectionKeepsNamingTheSameMode) {
    struct Case {
        std::string text;
        std::string selectedAfter;
    };
    const Case cases[] = {
        {"selected:\t1\nprograms: a -root \\n\\\n b -root \\n\\\n\n", "selected:\t1\n"},
        {"selected:\t2\nprograms: a -root \\n\\\n b -root \\n\\\n\n", "selected:\t-1\n"},
        {"programs: a -root \\n\\\n b -root \\n\\\n\nselected: 7\n", "selected: 7\n"},
        {"selected:\t-1\nprograms: a -root\n", "selected:\t-1\n"},
        {"mode: one\nselected: 0\n", "selected: -1\n"}, // no list: ours comes first
        {"selected: 12\n", "selected: 12\n"},
    };
    for (const Case& c : cases) {
        const HackListEdit edit = addToHackList(c.text, kOurs);
        ASSERT_EQ(edit.change, HackListChange::Added) << c.text;
        EXPECT_NE(edit.text.find(c.selectedAfter), std::string::npos) << c.text << "->\n"
                                                                      << edit.text;
    }
}

struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "digitloom-list-XXXXXX");
        path = mkdtemp(name.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

TEST(HackList, FileIsReplacedWholeKeepingItsModeAndLink) {
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    const fs::path real = scratch.path / "dotfiles" / "xscreensaver";
    const fs::path link = scratch.path / ".xscreensaver";
    fs::create_directory(scratch.path / "dotfiles");
    std::ofstream(real) << "mode:\tone\nprograms:\tmaze -root\n";
    chmod(real.c_str(), 0640);
    fs::create_symlink("dotfiles/xscreensaver", link);

    std::string error;
    ASSERT_EQ(addToHackListFile(link, kOurs, error), HackListOutcome::Added) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(hackListModes(readText(real)), (std::vector<std::string>{"maze -root", kOurs}));
    // (What the file keeps besides, and what it does when it cannot write,
    // is tried as a user, in tests/daemon/settings_file_test.cpp.)
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(addToHackListFile(link, kOurs, error), HackListOutcome::AlreadyThere);

    // No file yet: one holding the list alone.
    const fs::path fresh = scratch.path / "fresh" / ".xscreensaver";
    fs::create_directory(fresh.parent_path());
    ASSERT_EQ(addToHackListFile(fresh, kOurs, error), HackListOutcome::Added) << error;
    EXPECT_EQ(readText(fresh), "programs:\t" + kOurs + "\n");

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(scratch.path))
        ++entries;
    EXPECT_EQ(entries, 5u); // nothing left over
}

} // namespace
} // namespace digitloom
