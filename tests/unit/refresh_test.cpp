// Refresh passes into a destination in memory: what they convert, what they
// ask to send, and that the page's changes reach the destination once.
#include "display/refresh.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace digitloom {
namespace {

constexpr PixelFormat kRgb{{16, 8, 0}, {0, 0, 0}, 0};

struct Screen {
    int width, height;
    std::vector<std::uint32_t> pixels;
    Screen(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), 0xBAD) {}
    DestinationArea area() { return {pixels.data(), width, width, height, kRgb}; }
    std::uint32_t at(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

std::uint32_t shown(const Page& page, int x, int y) {
    const ColourWord word = page.palette[page.pixels[std::size_t(y * kPageWidth + x)]];
    return mapColour(kRgb, colourWordToRgb(word));
}

// Every destination pixel is what the page shows there: a scaled page pixel
// inside the page's place, black around it.
void expectShowsPage(const Screen& s, const PageView& v, const Page& page) {
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const int px = (x - v.offsetX) / v.scale, py = (y - v.offsetY) / v.scale;
            const bool inside =
                x >= v.offsetX && y >= v.offsetY && px < kPageWidth && py < kPageHeight;
            ASSERT_EQ(s.at(x, y), inside ? shown(page, px, py) : 0u) << x << "," << y;
        }
}

TEST(RefreshPass, ANewDestinationIsConvertedAndSentWhole) {
    auto shared = std::make_unique<SharedPage>();
    drawLine(shared->page, 0, 0, 799, 599, 9);
    Screen screen(1700, 1300);
    RefreshState state;
    useDestination(state, screen.area());
    refreshPass(state, *shared);
    EXPECT_EQ(state.rects, (std::vector<Rect>{{0, 0, 1700, 1300}}));
    expectShowsPage(screen, state.view, shared->page);

    refreshPass(state, *shared);
    EXPECT_TRUE(state.rects.empty()) << "nothing changed since";
}

TEST(RefreshPass, SendsOnlyWhatChangedAndEverythingAfterAPaletteWrite) {
    auto shared = std::make_unique<SharedPage>();
    Screen screen(800, 600);
    RefreshState state;
    useDestination(state, screen.area());
    refreshPass(state, *shared);

    drawLine(shared->page, 20, 100, 22, 101, 9);
    refreshPass(state, *shared);
    EXPECT_EQ(state.rects, (std::vector<Rect>{{16, 96, 16, 8}})); // its band
    expectShowsPage(screen, state.view, shared->page);

    // A palette write recolours every pixel: all rows are converted again.
    setPaletteEntry(shared->page, 0, 63);
    refreshPass(state, *shared);
    EXPECT_EQ(state.rects, (std::vector<Rect>{{0, 0, 800, 600}}));
    EXPECT_EQ(screen.at(400, 300), 0xFF0000u);
    expectShowsPage(screen, state.view, shared->page);

    // A window that lost its picture gets it sent whole, nothing converted.
    state.sendAll = true;
    refreshPass(state, *shared);
    EXPECT_EQ(state.rects, (std::vector<Rect>{{0, 0, 800, 600}}));
}

} // namespace
} // namespace digitloom
