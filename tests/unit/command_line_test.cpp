// Reading command lines with getopt_long: the GNU conventions each program
// gets from one table, the faults in glibc's words, and the help laid out
// from the same table.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace digitloom {
namespace {

// The tables below spell these ids as digits, from Frame as 0 to WindowId as 4, so reordering them
// changes the expected strings.
enum { Frame, From, Output, Quiet, WindowId };

// The beginning "fra" fits only frame, while "fr" and "f" fit both frame and from. Only output and
// quiet have a letter, and quiet, with a null argument name, takes no value.
constexpr OptionSpec kOptions[] = {
    {Frame, "frame", 0, "N", "the frame"},
    {From, "from", 0, "F", "the first frame"},
    {Output, "output", 'o', "FILE", "where to write"},
    {Quiet, "quiet", 'q', nullptr, "print nothing but errors"},
    {WindowId, "window-id", 0, "ID", "the window"},
};

// The uses as "id=value" words, then "| operands", for comparing at a glance.
std::string summary(const ReadCommandLine& read) {
    // Each use brings its own trailing space, so one without a value still shows: --quiet with the
    // operand x gives "3= | x", and nothing read gives a bare "|".
    std::string s;
    for (const OptionUse& use : read.uses)
        s += std::to_string(use.id) + "=" + use.value + " ";
    s += "|";
    for (const std::string& operand : read.operands)
        s += " " + operand;
    return s;
}

TEST(CommandLine, ReadsTheGnuSpellings) {
    struct Case {
        std::vector<std::string> args;
        Dashes dashes;
        std::string read;
    };
    // In "-qo", "b" the q takes no value, so o is read from the same group and gets its value from
    // the next argument: "3= 2=b". With Dashes::OneOrTwo, -window-id is a long name while -q is
    // still a letter.
    const Case cases[] = {
        {{"--frame", "3", "--output=a.png"}, Dashes::Two, "0=3 2=a.png |"},
        {{"--fra=3", "--o", "-"}, Dashes::Two, "0=3 2=- |"},        // prefixes
        {{"-oa.png", "-qo", "b"}, Dashes::Two, "2=a.png 3= 2=b |"}, // joined and grouped
        {{"--output", "--quiet"}, Dashes::Two, "2=--quiet |"},      // a value may start with a dash
        {{"x", "--quiet", "y"}, Dashes::Two, "3= | x y"},           // operands anywhere
        {{"--quiet", "--", "--frame", "-q"}, Dashes::Two, "3= | --frame -q"},
        {{"-window-id", "5", "-q", "--quiet"}, Dashes::OneOrTwo, "4=5 3= 3= |"},
        {{"-win=0x5", "-fra", "1"}, Dashes::OneOrTwo, "4=0x5 0=1 |"},
    };
    for (const Case& c : cases) {
        const ReadCommandLine read = readCommandLine(c.args, kOptions, c.dashes);
        EXPECT_EQ(read.error, "") << c.args[0];
        EXPECT_EQ(summary(read), c.read) << c.args[0];
    }
}

// Each fault stops the reading where it is met, with what came before kept.
// One case stops inside a group of letters ("-qx..."), which the next
// reading must not resume.
TEST(CommandLine, FaultsAreOneLineInGlibcsWords) {
    struct Case {
        std::vector<std::string> args;
        Dashes dashes;
        std::string error;
        std::string read;
    };
    // With Dashes::Two, "-frame" is a group of letters and fails at f; with OneOrTwo, "-f" matches
    // no letter and is taken as the beginning of two long names. A refused value is reported under
    // the full name, so --qu=yes names --quiet, but an ambiguous option is quoted as typed.
    const Case cases[] = {
        {{"--quiet", "--bogus", "--frame", "1"},
         Dashes::Two,
         "unrecognized option '--bogus'",
         "3= |"},
        {{"--fr", "1"},
         Dashes::Two,
         "option '--fr' is ambiguous; possibilities: '--frame' '--from'",
         "|"},
        {{"-qxq"}, Dashes::Two, "invalid option -- 'x'", "3= |"},
        {{"--frame"}, Dashes::Two, "option '--frame' requires an argument", "|"},
        {{"-q", "-o"}, Dashes::Two, "option requires an argument -- 'o'", "3= |"},
        {{"--quiet=yes"}, Dashes::Two, "option '--quiet' doesn't allow an argument", "|"},
        {{"--qu=yes"}, Dashes::Two, "option '--quiet' doesn't allow an argument", "|"},
        {{"-frame"}, Dashes::Two, "invalid option -- 'f'", "|"},
        {{"-bogus"}, Dashes::OneOrTwo, "unrecognized option '-bogus'", "|"},
        {{"-quiet=1"}, Dashes::OneOrTwo, "option '-quiet' doesn't allow an argument", "|"},
        {{"-window-id"}, Dashes::OneOrTwo, "option '-window-id' requires an argument", "|"},
        {{"-f", "1"},
         Dashes::OneOrTwo,
         "option '-f' is ambiguous; possibilities: '-frame' '-from'",
         "|"},
    };
    // getopt_long keeps its place between calls, so the second round also runs the first cases
    // after the last ones, where leftover state would show.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            const ReadCommandLine read = readCommandLine(c.args, kOptions, c.dashes);
            EXPECT_EQ(read.error, c.error) << c.args[0];
            EXPECT_EQ(summary(read), c.read) << c.args[0];
        }
}

TEST(CommandLine, HelpListsEveryOptionWithin80Columns) {
    const std::string help = optionsHelp(kOptions, Dashes::Two);
    // Descriptions start after 26 characters, and an option without a letter is indented by six so
    // that the long names line up.
    EXPECT_EQ(help, "      --frame N           the frame\n"
                    "      --from F            the first frame\n"
                    "  -o, --output FILE       where to write\n"
                    "  -q, --quiet             print nothing but errors\n"
                    "      --window-id ID      the window\n");
    // The option itself takes 33 characters, past the 26 where descriptions start, so its
    // description begins on the next line. That wraps once and its newline forces another break:
    // four lines in all.
    const OptionSpec wordy[] = {
        {0, "sequence-of-images", 's', "FOLDER",
         "a description long enough that it has to be wrapped over more than one line, "
         "and then\nsome more on a line of its own"},
    };
    std::istringstream lines(optionsHelp(wordy, Dashes::OneOrTwo));
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LT(line.size(), 80u) << line;
        seen.push_back(line);
    }
    // Fatal on a mismatch, because the checks below index up to seen[3].
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "  -s, --sequence-of-images FOLDER");
    EXPECT_EQ(seen[1].find_first_not_of(' '), seen[2].find_first_not_of(' '));
    EXPECT_EQ(seen[3],
              std::string(seen[1].find_first_not_of(' '), ' ') + "some more on a line of its own");
}

TEST(CommandLine, AUsageErrorPointsToTheHelp) {
    // The fault goes in without a program name or newline; the result has both.
    EXPECT_EQ(usageErrorText("prog", "unrecognized option '--x'"),
              "prog: unrecognized option '--x'\nTry 'prog --help' for more information.\n");
}

} // namespace
} // namespace digitloom
