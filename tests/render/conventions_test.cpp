// digitloom-render as scripts use it: '-' taking any format, and a sequence's
// folder never mixing two runs.
#include "kit.h"

#include "render/sequence.h"

#include <gtest/gtest.h>

#include <fstream>

namespace rendertest {
namespace {

namespace fs = std::filesystem;
using digitloom::sequenceName;

// --format names what goes to standard output, whatever the format.
TEST(RenderOutput, StandardOutputTakesAnyFormatNamed) {
    ScratchDir dir;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-f", "png", "--frame", "300"}, "\x89PNG"},
        {{"-f", "gif", "--from", "300", "--to", "304"}, "GIF89a"},
        {{"--format=webm", "--from", "300", "--to", "304"}, "\x1a\x45\xdf\xa3"}, // EBML
    };
    for (const auto& [args, magic] : cases) {
        std::vector<std::string> all = {"-o", "-"};
        all.insert(all.end(), args.begin(), args.end());
        const Finished run = runToolIn(dir.path, all);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "") << "nothing but errors off a terminal";
        EXPECT_EQ(run.out.substr(0, magic.size()), magic) << args[1];
    }
    EXPECT_EQ(entriesOf(dir.path), std::vector<std::string>{});
}

// Another run's numbered images are refused, and --force removes those and
// nothing else; --no-clobber keeps the ones this run would write.
TEST(RenderSequence, NeverMixesTwoRuns) {
    ScratchDir dir;
    const auto folder = dir.path / "shots";
    const std::vector<std::string> args = {"--sequence", folder, "--from", "300", "--to", "302"};
    ASSERT_EQ(runTool({"--sequence", folder, "--from", "300", "--to", "304"}).status, 0);
    for (const char* other : {"notes.txt", "digitloom-12.png", "digitloom-000001.jpg"})
        std::ofstream(folder / other) << "keep";

    const Finished refused = runTool(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("holds 2 numbered images"), std::string::npos) << refused.err;
    EXPECT_EQ(entriesOf(folder).size(), 8u) << "nothing was touched";

    const Finished kept = runTool({"--sequence", folder, "--from", "300", "--to", "304", "-n"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find("not replacing the 5 numbered images"), std::string::npos) << kept.err;

    std::vector<std::string> forced = args;
    forced.push_back("--force");
    const Finished cleared = runTool(forced);
    EXPECT_EQ(cleared.status, 0) << cleared.err;
    EXPECT_EQ(entriesOf(folder),
              (std::vector<std::string>{"digitloom-000000.png", "digitloom-000001.jpg",
                                        "digitloom-000001.png", "digitloom-000002.png",
                                        "digitloom-12.png", "notes.txt"}));
}

} // namespace
} // namespace rendertest
