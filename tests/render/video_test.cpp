// digitloom-render's videos written where it cannot go back: into a FIFO,
// and onto a device that fills up.
#include "kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace rendertest {
namespace {

// Whatever is read from `fifo` while `body` runs.
std::string readWhile(const std::filesystem::path& fifo, const std::function<void()>& body) {
    std::string read;
    std::thread reader([&] { read = readFile(fifo); });
    body();
    reader.join();
    return read;
}

// A WebM needs no going back, so a FIFO takes it; an MP4 goes back to fill in
// its index, which a FIFO cannot, and is refused there; a seekable device gets
// the MP4 with its index last, and its errors are reported.
TEST(RenderVideo, TargetsThatCannotSeekTakeWebmButNotMp4) {
    ScratchDir dir;
    const auto webm = dir.path / "pipe.webm";
    ASSERT_EQ(mkfifo(webm.c_str(), 0600), 0);
    Finished run;
    const std::string bytes = readWhile(webm, [&] {
        run = runTool({"--video", webm, "--from", "300", "--to", "304"});
    });
    EXPECT_EQ(run.status, 0) << run.err;
    { std::ofstream(dir.path / "copy.webm", std::ios::binary) << bytes; }
    const DecodedVideo video = decodeVideo(dir.path / "copy.webm");
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.pictures.size(), 2u);

    const auto mp4 = dir.path / "pipe.mp4";
    ASSERT_EQ(mkfifo(mp4.c_str(), 0600), 0);
    const std::string none = readWhile(mp4, [&] {
        run = runTool({"--video", mp4, "--from", "300", "--to", "304"});
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot seek"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(none, "");

    // As /dev/full, made here so that no test touches /dev; making it needs root.
    const auto full = dir.path / "full.mp4";
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        run = runTool({"--video", full, "--from", "300", "--to", "304"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
        const std::string said = withoutProgress(run.err);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << run.err;
    }
}

} // namespace
} // namespace rendertest
