// bash completion for digitloom-render, run as bash runs it: the script
// sourced, COMP_WORDS and COMP_CWORD set as bash sets them for the words
// typed so far, and the function it registered for digitloom-render called.
#include "kit.h"

#include "render/formats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace rendertest {
namespace {

namespace fs = std::filesystem;

// What completing the last of words offers in the folder dir. bash splits a
// word at '=', so "--png=a" is typed as {"--png", "=", "a"}.
std::set<std::string> offered(const fs::path& dir, const std::vector<std::string>& words) {
    testkit::Launch launch{.argv = {"bash", "-c", R"(
cd "$1" && source "$2" || exit 1
shift 2
COMP_WORDS=(digitloom-render "$@")
COMP_CWORD=$#
registered=$(complete -p digitloom-render) || exit 1
function=${registered##*-F }
"${function%% *}" digitloom-render "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)",
                                    "bash", dir.string(), COMPLETION_SCRIPT}};
    launch.argv.insert(launch.argv.end(), words.begin(), words.end());
    const Finished done = testkit::run(launch);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err, "");
    std::set<std::string> lines;
    std::istringstream out(done.out);
    for (std::string line; std::getline(out, line);)
        if (!line.empty())
            lines.insert(line);
    return lines;
}

TEST(Completion, OffersOptionsAndForEachValueWhatItCanBe) {
    ScratchDir dir;
    for (const char* name : {"a.png", "B.PNG", "my still.png", "c.gif", "d.txt", "e.webm", "f.mp4"})
        std::ofstream(dir.path / name) << "x";
    fs::create_directory(dir.path / "shots");

    using Words = std::vector<std::string>;
    using Offer = std::set<std::string>;
    const std::pair<Words, Offer> cases[] = {
        {{"--fr"}, {"--frame", "--from"}},
        {{"--frame", "300", "--s"}, {"--sequence", "--scale"}},
        {{"--png", ""}, {"a.png", "B.PNG", "my still.png", "shots"}},
        {{"--png", "m"}, {"my still.png"}},
        {{"--png", "="}, {"a.png", "B.PNG", "my still.png", "shots"}},
        {{"--png", "=", "a"}, {"a.png"}},
        {{"--gif", ""}, {"c.gif", "shots"}},
        {{"--video", ""}, {"e.webm", "f.mp4", "shots"}},
        {{"-o", ""}, {"a.png", "B.PNG", "my still.png", "c.gif", "e.webm", "f.mp4", "shots"}},
        {{"--format", "w"}, {"webm"}},
        {{"--no"}, {"--no-clobber"}},
        {{"--sequence", ""}, {"shots"}},
        {{"--scale", ""}, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {{"--frame", ""}, {}},
        {{"--at", "=", ""}, {}},
    };
    for (const auto& [words, offer] : cases) {
        std::string typed;
        for (const std::string& w : words)
            typed += w + " ";
        EXPECT_EQ(offered(dir.path, words), offer) << "after: digitloom-render " << typed;
    }
}

// The formats the completion offers are the program's (render/formats.h):
// by name after --format, by extension after --output, the videos' after
// --video, so that a format added to the table without its completion shows
// here.
TEST(Completion, OffersTheProgramsFormats) {
    ScratchDir dir;
    std::set<std::string> names, files, videos;
    for (const digitloom::FormatFacts& f : digitloom::kFormats) {
        const std::string file = std::string("clip.") + f.name;
        std::ofstream(dir.path / file) << "x";
        names.insert(f.name);
        files.insert(file);
        if (digitloom::isVideo(f.format))
            videos.insert(file);
    }
    std::ofstream(dir.path / "clip.txt") << "x";
    EXPECT_EQ(offered(dir.path, {"--format", ""}), names);
    EXPECT_EQ(offered(dir.path, {"-o", ""}), files);
    EXPECT_EQ(offered(dir.path, {"--video", ""}), videos);
    for (const digitloom::FormatFacts& f : digitloom::kFormats)
        if (!digitloom::isVideo(f.format)) {
            EXPECT_EQ(offered(dir.path, {std::string("--") + f.name, ""}),
                      std::set<std::string>{std::string("clip.") + f.name});
        }
}

// What --help lists is what completion offers, so that an option added to
// the program without its completion shows here.
TEST(Completion, OffersEveryOptionTheHelpLists) {
    const Finished help = runTool({"--help"});
    ASSERT_EQ(help.status, 0);
    ScratchDir dir;
    const std::set<std::string> options = offered(dir.path, {"--"});
    // Every "--" followed by lower-case letters (and inner dashes) in the
    // help is an option.
    int listed = 0;
    const std::string& text = help.out;
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        std::size_t end = at + 2;
        auto letter = [&](std::size_t i) {
            return i < text.size() && text[i] >= 'a' && text[i] <= 'z';
        };
        while (letter(end) || (text[end] == '-' && letter(end + 1)))
            ++end;
        if (end == at + 2)
            continue;
        const std::string name = text.substr(at, end - at);
        EXPECT_TRUE(options.count(name)) << name << " is not completed";
        ++listed;
    }
    EXPECT_GE(listed, 11);
}

} // namespace
} // namespace rendertest
