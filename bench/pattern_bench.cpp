// Unpaced costs of the program's per-frame and per-pass work.
#include "display/refresh.h"
#include "pattern/pattern.h"
#include "raster/convert.h"
#include "raster/scaled.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace digitloom;

// One frame of pattern work into the in-memory page: 120 values, 202 digits,
// 720-738 short clipped lines.
void Frame(benchmark::State& bench) {
    PatternRun run;
    for (auto _ : bench)
        paintFrames(run.state, *run.page, 1);
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(Frame);

std::array<std::uint32_t, 256> greyLut() {
    std::array<std::uint32_t, 256> lut;
    for (std::uint32_t i = 0; i < 256; ++i)
        lut[i] = i * 0x010101u;
    return lut;
}

// A page that has run for a while, so conversion reads realistic indices.
PatternRun busyRun() {
    PatternRun run;
    runTo(run, 2000);
    return run;
}

// After a palette change: every pixel of the page to 32 bits.
void FullConversion(benchmark::State& bench) {
    const PatternRun run = busyRun();
    const Page* fb = run.page.get();
    const auto lut = greyLut();
    std::vector<std::uint32_t> out(kPageWidth * kPageHeight);
    const PageView view{out.data(), kPageWidth, kPageWidth, kPageHeight, 1, 0, 0};
    for (auto _ : bench) {
        for (int y = 0; y < kPageHeight; ++y)
            convertBlocks(*fb, lut, view, y, kWholeRow);
        finishConversion();
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(FullConversion);

// A typical pass without a palette change: what two frames changed.
void PassConversion(benchmark::State& bench) {
    PatternRun run = busyRun();
    Page& page = *run.page;
    const auto lut = greyLut();
    std::vector<std::uint32_t> out(kPageWidth * kPageHeight);
    const PageView view{out.data(), kPageWidth, kPageWidth, kPageHeight, 1, 0, 0};
    PageChanges changes{};
    for (auto _ : bench) {
        bench.PauseTiming();
        takeChanges(page, changes); // what came before is not this pass's
        clearChanges(changes);
        paintFrames(run.state, page, 2);
        takeChanges(page, changes);
        bench.ResumeTiming();
        for (int y = 0; y < kPageHeight; ++y)
            convertBlocks(page, lut, view, y, changes.blocks[static_cast<std::size_t>(y)]);
        finishConversion();
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(PassConversion);

// What such a pass does instead where the window takes points: the last value
// of each pixel the two frames plotted, grouped by index.
void PassPoints(benchmark::State& bench) {
    PatternRun run = busyRun();
    Page& page = *run.page;
    const PageView view{nullptr, kPageWidth, kPageWidth, kPageHeight, 1, 0, 0};
    PageChanges changes{};
    std::vector<std::uint64_t> plotted;
    std::vector<std::uint32_t> lastPlots;
    PointsByIndex points;
    for (auto _ : bench) {
        bench.PauseTiming();
        takeChanges(page, changes);
        clearChanges(changes);
        paintFrames(run.state, page, 2);
        takeChanges(page, changes);
        bench.ResumeTiming();
        groupPlots(changes, view, plotted, lastPlots, points);
        benchmark::DoNotOptimize(points.at.data());
    }
}
BENCHMARK(PassPoints);

// Full screen scaled in the program (raster/scaled.h), on a screen of
// width x height (the arguments): the whole picture after a palette change.
void ScaledWhole(benchmark::State& bench) {
    const PatternRun run = busyRun();
    const auto lut = greyLut();
    const int width = int(bench.range(0)), height = int(bench.range(1));
    const ScalePlan plan = planScale(width, height, false);
    std::vector<std::uint32_t> out(std::size_t(width) * std::size_t(height));
    const ScaledView view = scaledView(DestinationArea{out.data(), width, width, height, {}}, plan);
    ScaleRows scratch;
    for (auto _ : bench) {
        scaleWhole(run.page->pixels.data(), lut, view, scratch);
        finishConversion();
        benchmark::DoNotOptimize(out.data());
    }
    bench.SetItemsProcessed(bench.iterations() * plan.shown.width * plan.shown.height);
}
BENCHMARK(ScaledWhole)->Args({1920, 1080})->Args({3840, 2160});

// A pass between palette changes there: the shown pixels of what two frames
// plotted, and the rectangles that hold them (counters: per pass).
void ScaledPass(benchmark::State& bench) {
    PatternRun run = busyRun();
    Page& page = *run.page;
    const auto lut = greyLut();
    const int width = int(bench.range(0)), height = int(bench.range(1));
    const ScalePlan plan = planScale(width, height, false);
    // On whole 64-byte lines, as a shared image's rows are.
    std::vector<std::uint32_t> storage(std::size_t(width) * std::size_t(height) + 16);
    std::uint32_t* out =
        storage.data() + (16 - reinterpret_cast<std::uintptr_t>(storage.data()) / 4 % 16) % 16;
    const ScaledView view = scaledView(DestinationArea{out, width, width, height, {}}, plan);
    PageChanges changes{};
    ScaleMarks marks;
    ScaleRows scratch;
    std::vector<Rect> rects;
    // The page as last drawn, which the program keeps and the plots update.
    std::vector<std::uint8_t> drawn(page.pixels.begin(), page.pixels.end());
    double shown = 0, sent = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        takeChanges(page, changes);
        clearChanges(changes);
        paintFrames(run.state, page, 2);
        takeChanges(page, changes);
        bench.ResumeTiming();
        markPlots(changes, view, drawn.data(), marks);
        scaleMarked(drawn.data(), lut, view, marks, rects, scratch);
        finishConversion();
        benchmark::DoNotOptimize(out);
        sent += double(rects.size());
        for (const Rect& r : rects)
            shown += double(r.width) * r.height;
    }
    bench.counters["pixels"] = benchmark::Counter(shown, benchmark::Counter::kAvgIterations);
    bench.counters["rects"] = benchmark::Counter(sent, benchmark::Counter::kAvgIterations);
}
BENCHMARK(ScaledPass)->Args({1920, 1080})->Args({3840, 2160});

} // namespace
