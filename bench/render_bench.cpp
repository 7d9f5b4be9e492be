// How long digitloom-render takes for a still of frame 200,000 (about 17
// minutes into the animation) and of its last frame, 10^15, split into its
// two costs: painting the frames that decide the page and encoding it. Also the cost of one GIF
// image, which a clip pays per image on top of the painting.
#include "pattern/pattern.h"
#include "render/gif_clip.h"
#include "render/output.h"
#include "render/png_image.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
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
    for (auto _ : st) {
        auto fb = pageAfter(frames);
        benchmark::DoNotOptimize(encodePng(*fb));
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
    for (auto _ : st)
        benchmark::DoNotOptimize(encodePng(*fb));
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

// Into a temporary file that is never committed, so nothing is left behind.
void BM_GifImage(benchmark::State& st) {
    const auto fb = pageAfter(20000);
    const char* tmp = std::getenv("TMPDIR");
    PendingFile out;
    std::string message;
    if (!openPending(out, std::string(tmp ? tmp : "/tmp") + "/digitloom-bench.gif", message)) {
        st.SkipWithError(message.c_str());
        return;
    }
    GifClip clip;
    openGifClip(clip, out, 2);
    for (auto _ : st)
        addGifImage(clip, *fb);
}
BENCHMARK(BM_GifImage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
