// Refresh passes into a destination in memory: what they convert, what they
// ask to send, and that the page's changes reach the destination once.
#include "display/refresh.h"

#include "display/pass_route.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Between palette changes, a destination that takes points gets the pixels
// that changed as points, by index, and its memory is left as it was; it is
// converted whole whenever it must go out whole.
TEST(RefreshPass, ADestinationThatTakesPointsIsPaintedWhatChanged) {
    auto shared = std::make_unique<SharedPage>();
    Page& page = shared->page;
    Screen screen(1700, 1300); // the page at scale 2, 50 pixels in
    DestinationArea area = screen.area();
    area.takesPoints = true;
    RefreshState state;
    useDestination(state, area);
    refreshPass(state, *shared);
    EXPECT_FALSE(state.pointsOnly) << "a new destination is converted whole";
    expectShowsPage(screen, state.view, page);

    Screen painted = screen;
    drawLine(page, 20, 100, 22, 101, 9);
    drawLine(page, 22, 101, 22, 101, 3); // over the first line's last pixel
    drawLine(page, 799, 0, 790, 9, 60);
    drawLine(page, 795, 4, 795, 4, 0); // back to what it was
    refreshPass(state, *shared);
    ASSERT_TRUE(state.pointsOnly);
    EXPECT_EQ(state.points.scale, 2);
    EXPECT_EQ(state.points.first[256], 13u) << "each pixel once";
    EXPECT_EQ(state.points.first[4] - state.points.first[3], 1u);
    EXPECT_EQ(state.points.at[state.points.first[3]], (PixelPoint{50 + 22 * 2, 50 + 101 * 2}));
    EXPECT_EQ(state.rects, (std::vector<Rect>{{50 + 784 * 2, 50, 16 * 2, 8 * 2},
                                              {50 + 784 * 2, 50 + 8 * 2, 16 * 2, 8 * 2},
                                              {50 + 16 * 2, 50 + 96 * 2, 16 * 2, 8 * 2}}));
    EXPECT_EQ(screen.pixels, painted.pixels) << "nothing converted";
    // The points painted into memory that held the picture before: the
    // picture now.
    paintPointsInto(state, painted.pixels.data(), painted.width);
    expectShowsPage(painted, state.view, page);

    refreshPass(state, *shared);
    EXPECT_TRUE(state.pointsOnly);
    EXPECT_EQ(state.points.first[256], 0u);
    EXPECT_TRUE(state.rects.empty());

    // The window lost its picture: what changed since the memory was last
    // converted is in what goes out.
    state.sendAll = true;
    refreshPass(state, *shared);
    EXPECT_FALSE(state.pointsOnly);
    EXPECT_EQ(state.rects, (std::vector<Rect>{{0, 0, 1700, 1300}}));
    expectShowsPage(screen, state.view, page);

    // More plots than kept, and a palette write: converted whole.
    for (int y = 0; y <= int(kPlotsKept) / kPageWidth; ++y)
        drawLine(page, 0, y, 799, y, 7);
    refreshPass(state, *shared);
    EXPECT_FALSE(state.pointsOnly);
    expectShowsPage(screen, state.view, page);
    drawLine(page, 5, 5, 6, 6, 2);
    setPaletteEntry(page, 2, 63 << 8);
    refreshPass(state, *shared);
    EXPECT_FALSE(state.pointsOnly);
    EXPECT_EQ(screen.at(50 + 12, 50 + 12), 0x00FF00u);
    expectShowsPage(screen, state.view, page);
}

// A smoothly scaled destination against the whole picture drawn afresh from
// the page: after the first pass, after plots, after more plots than kept,
// after a palette write; black around the picture throughout.
TEST(RefreshPass, ASmoothlyScaledDestinationFollowsThePage) {
    auto shared = std::make_unique<SharedPage>();
    Page& page = shared->page;
    Screen screen(1920, 1080);
    const ScalePlan plan = planScale(screen.width, screen.height, false);
    DestinationArea area = screen.area();
    routeArea(PassRoute::kBetweenFactors, plan, area);
    RefreshState state;
    useDestination(state, area);
    auto expectShowsScaledPage = [&] {
        Screen expected(screen.width, screen.height);
        std::fill(expected.pixels.begin(), expected.pixels.end(), 0u);
        std::array<std::uint32_t, 256> lut;
        lookUpPalette(page.palette, kRgb, lut);
        ScaleRows scratch;
        scaleWhole(page.pixels.data(), lut, scaledView(expected.area(), plan), scratch);
        finishConversion();
        ASSERT_EQ(screen.pixels, expected.pixels);
    };
    refreshPass(state, *shared);
    EXPECT_EQ(state.rects, (std::vector<Rect>{{0, 0, 1920, 1080}}));
    EXPECT_FALSE(state.pointsOnly);
    expectShowsScaledPage();

    drawLine(page, 20, 100, 22, 101, 9);
    drawLine(page, 799, 599, 799, 599, 5);
    refreshPass(state, *shared);
    EXPECT_FALSE(state.pointsOnly);
    ASSERT_FALSE(state.rects.empty());
    int sent = 0;
    for (const Rect& r : state.rects)
        sent += r.width * r.height;
    EXPECT_LT(sent, 200) << "the shown pixels around four page pixels";
    expectShowsScaledPage();

    refreshPass(state, *shared);
    EXPECT_TRUE(state.rects.empty());

    // Stamped again with the indices they hold, pixels show nothing new and
    // send nothing; plotted twice with a new one, a pixel is drawn once.
    drawLine(page, 20, 100, 22, 101, 9);
    refreshPass(state, *shared);
    EXPECT_TRUE(state.rects.empty());
    drawLine(page, 300, 300, 300, 300, 4);
    drawLine(page, 300, 300, 300, 300, 4);
    refreshPass(state, *shared);
    EXPECT_FALSE(state.rects.empty());
    expectShowsScaledPage();

    for (int y = 0; y <= int(kPlotsKept) / kPageWidth; ++y)
        drawLine(page, 0, y, 799, y, 7);
    refreshPass(state, *shared);
    expectShowsScaledPage();

    // A palette change sends the whole picture, but not the black beside it,
    // which is as it was.
    setPaletteEntry(page, 7, 63 << 8);
    refreshPass(state, *shared);
    EXPECT_EQ(state.rects, (std::vector<Rect>{{240, 0, 1440, 1080}}));
    expectShowsScaledPage();
}

// The route of a pass for each kind of window: the page's own size, a whole
// factor and between factors, each with and without an image the server
// shares, with and without RENDER, windows that take other pixels, and a
// Win32 window.
TEST(PassRoute, EachWindowTakesTheRouteThatCanShowIt) {
    using enum PassRoute;
    const ScalePlan own = planScale(800, 600, false), whole = planScale(1600, 1200, false),
                    between = planScale(1920, 1080, false);
    ASSERT_TRUE(!own.smooth && whole.factor == 2 && !whole.smooth && between.smooth);
    struct Case {
        const char* name;
        WindowTraits window;
        const ScalePlan& plan;
        PassRoute route;
    };
    const WindowTraits shared{true, true, true, true, true},
        unshared{true, true, true, true, false}, noRender{true, false, true, true, false},
        otherPixels{true, true, false, false, false}, noImage{true, true, true, false, false},
        win32{false, false, false, false, false, true};
    const Case cases[] = {
        {"no X server", WindowTraits{}, between, kWindowSurface},
        {"shared, own size", shared, own, kWholeFactor},
        {"shared, whole factor", shared, whole, kWholeFactor},
        {"shared, between factors", shared, between, kBetweenFactors},
        {"unshared, own size", unshared, own, kWholeFactor},
        {"unshared, whole factor", unshared, whole, kServerScales},
        {"unshared, between factors", unshared, between, kServerScales},
        {"no RENDER, whole factor", noRender, whole, kWholeFactor},
        {"16-bit window, own size", otherPixels, own, kServerScales},
        {"16-bit window, between factors", otherPixels, between, kServerScales},
        {"no image, own size", noImage, own, kServerScales},
        {"Win32, own size", win32, own, kWholeFactor},
        {"Win32, whole factor", win32, whole, kWholeFactor},
        {"Win32, between factors", win32, between, kBetweenFactors},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passRoute(c.window, c.plan), c.route) << c.name;

    // What each route asks of the pass.
    DestinationArea area{};
    routeArea(kWholeFactor, whole, area);
    EXPECT_TRUE(area.takesPoints && area.smooth == nullptr);
    routeArea(kServerScales, between, area);
    EXPECT_TRUE(area.takesPoints && area.smooth == nullptr);
    routeArea(kBetweenFactors, between, area);
    EXPECT_TRUE(!area.takesPoints && area.smooth == &between);
    routeArea(kWindowSurface, own, area);
    EXPECT_TRUE(!area.takesPoints && area.smooth == nullptr);
}

} // namespace
} // namespace digitloom
