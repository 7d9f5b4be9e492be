// How long digitloom-render takes for a still of frame 200,000 (about 17
// minutes into the animation) and of its last frame, 10^15, split into its
// two costs: painting the frames that decide the page and encoding it. Also the cost of one GIF
// image, which a clip pays per image on top of the painting, and whole 5-second clips (frames
// 200-1200, a picture every 4 frames) as a GIF and as videos, with their sizes.
#include "pattern/pattern.h"
#include "render/gif_clip.h"
#include "render/options.h"
#include "render/output.h"
#include "render/png_image.h"
#include "render/video_clip.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace digitloom;

std::unique_ptr<Page> pageAfter(std::int64_t frames) {
    PatternRun run;
    runTo(run, frames);
    return std::move(run.page);
}

// The whole still as the tool makes it, short of the file write.
void BM_StillAtFrame(benchmark::State& st) {
    const std::int64_t frames = st.range(0);
    std::vector<std::uint8_t> png;
    for (auto _ : st) {
        auto fb = pageAfter(frames);
        benchmark::DoNotOptimize(encodePng(*fb, 1, png));
    }
}
BENCHMARK(BM_StillAtFrame)
    ->Arg(200000)
    ->Arg(1'000'000'000'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PaintFrames(benchmark::State& st) {
    const std::int64_t frames = st.range(0);
    for (auto _ : st)
        benchmark::DoNotOptimize(pageAfter(frames));
}
BENCHMARK(BM_PaintFrames)
    ->Arg(200000)
    ->Arg(1'000'000'000'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_EncodePng(benchmark::State& st) {
    const auto fb = pageAfter(20000);
    std::vector<std::uint8_t> png;
    for (auto _ : st)
        benchmark::DoNotOptimize(encodePng(*fb, 1, png));
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

// A temporary file in TMPDIR that is never committed, so nothing is left
// behind; false, with the reason given to st, when it cannot be made.
bool openScratch(PendingFile& out, const std::string& name, benchmark::State& st) {
    const char* tmp = std::getenv("TMPDIR");
    if (Fault fault = openPending(out, std::string(tmp ? tmp : "/tmp") + "/" + name)) {
        st.SkipWithError(fault.message.c_str());
        return false;
    }
    return true;
}

void BM_GifImage(benchmark::State& st) {
    const auto fb = pageAfter(20000);
    PendingFile out;
    if (!openScratch(out, "digitloom-bench.gif", st))
        return;
    GifClip clip;
    ShownColours colours;
    addShownColours(colours, *fb);
    Fault fault = openGifClip(clip, out, 2, 1, colours);
    for (auto _ : st)
        if (!fault)
            fault = addGifImage(clip, *fb);
    if (fault)
        st.SkipWithError(fault.message.c_str());
}
BENCHMARK(BM_GifImage)->Unit(benchmark::kMillisecond);

// The 5-second clip as the tool makes it: painting and encoding each picture.
constexpr std::int64_t kClipFrom = 200, kClipTo = 1200, kClipEvery = 4;

void reportSize(PendingFile& out, benchmark::State& st) {
    flushPending(out);
    st.counters["MB"] = double(std::filesystem::file_size(out.tempPath)) / 1e6;
}

void BM_GifClip5s(benchmark::State& st) {
    for (auto _ : st) {
        PendingFile out;
        if (!openScratch(out, "digitloom-bench.gif", st))
            return;
        ShownColours colours;
        PatternRun run;
        for (std::int64_t frame = kClipFrom; frame <= kClipTo; frame += kClipEvery) {
            runTo(run, frame);
            addShownColours(colours, *run.page);
        }
        GifClip clip;
        Fault fault = openGifClip(clip, out, gifDelayCentiseconds(kClipEvery), 1, colours);
        run = PatternRun();
        for (std::int64_t frame = kClipFrom; !fault && frame <= kClipTo; frame += kClipEvery) {
            runTo(run, frame);
            fault = addGifImage(clip, *run.page);
        }
        if (!fault)
            fault = closeGifClip(clip);
        if (fault) {
            st.SkipWithError(fault.message.c_str());
            return;
        }
        reportSize(out, st);
    }
}
BENCHMARK(BM_GifClip5s)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Arg: 0 for WebM, 1 for MP4.
void BM_VideoClip5s(benchmark::State& st) {
    const FileFormat format = st.range(0) == 0 ? FileFormat::WebM : FileFormat::Mp4;
    av_log_set_level(AV_LOG_QUIET); // the encoders' statistics would bury the table
    for (auto _ : st) {
        PendingFile out;
        if (!openScratch(
                out, format == FileFormat::WebM ? "digitloom-bench.webm" : "digitloom-bench.mp4",
                st))
            return;
        VideoClip clip;
        Fault fault = openVideoClip(clip, out, format, 1);
        PatternRun run;
        for (std::int64_t frame = kClipFrom; !fault && frame <= kClipTo; frame += kClipEvery) {
            runTo(run, frame);
            fault = addVideoFrame(clip, *run.page);
        }
        if (!fault)
            fault = closeVideoClip(clip);
        if (fault) {
            st.SkipWithError(fault.message.c_str());
            return;
        }
        reportSize(out, st);
    }
}
BENCHMARK(BM_VideoClip5s)
    ->ArgName("mp4")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
