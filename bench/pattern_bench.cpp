// Unpaced costs of the program's per-frame and per-pass work.
#include "app/frames.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace digitloom;

// One frame of pattern work into the in-memory page: 120 values, 202 digits,
// 720-738 short clipped lines.
void Frame(benchmark::State& bench) {
    auto fb = std::make_unique<Framebuffer>();
    PatternState state;
    startPattern(state, *fb);
    for (auto _ : bench)
        paintFrames(state, *fb, 1);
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
std::unique_ptr<Framebuffer> busyPage() {
    auto fb = std::make_unique<Framebuffer>();
    PatternState state;
    startPattern(state, *fb);
    paintFrames(state, *fb, 2000);
    return fb;
}

// After a palette change: every pixel of the page to 32 bits.
void FullConversion(benchmark::State& bench) {
    const auto fb = busyPage();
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
    auto fb = busyPage();
    PatternState state;
    startPattern(state, *fb);
    const auto lut = greyLut();
    std::vector<std::uint32_t> out(kPageWidth * kPageHeight);
    const PageView view{out.data(), kPageWidth, kPageWidth, kPageHeight, 1, 0, 0};
    for (auto _ : bench) {
        bench.PauseTiming();
        fb->dirtyBlocks.fill(0);
        paintFrames(state, *fb, 2);
        bench.ResumeTiming();
        for (int y = 0; y < kPageHeight; ++y)
            convertBlocks(*fb, lut, view, y, fb->dirtyBlocks[static_cast<std::size_t>(y)]);
        finishConversion();
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(PassConversion);

} // namespace
