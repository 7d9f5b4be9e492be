// The program's smooth scaling (raster/scaled.h) against the X server's
// RENDER extension drawing the same plan the way the presenter once had it
// drawn: the page in a pixmap, enlarged by the whole factor with the nearest
// pixel into a second pixmap, and that scaled bilinearly into the shown
// rectangle, edges repeated. Every pixel within one step of 255 per
// component, and exact wherever the sample is not at the corner of four
// blocks.
#include "raster/scaled.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib's headers define None and Bool as macros.
#include "support/x_server.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace digitloom {
namespace {

// A page of random blocks, lines and single pixels, and a palette of
// random colours over the whole range: every kind of edge, at every contrast.
struct Picture {
    std::vector<std::uint8_t> indices = std::vector<std::uint8_t>(kPageWidth * kPageHeight);
    std::array<std::uint32_t, 256> lut{};
};

Picture randomPicture(unsigned seed) {
    std::mt19937 random(seed);
    Picture p;
    for (auto& entry : p.lut)
        entry = random() & 0xFFFFFF;
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x) {
            // Blocks of 5 x 3 with every seventh pixel of its own.
            const unsigned block = unsigned((x / 5) * 131 + (y / 3) * 977) * 2654435761u >> 24;
            p.indices[std::size_t(y * kPageWidth + x)] =
                std::uint8_t(random() % 7 == 0 ? random() : block);
        }
    return p;
}

void setScaling(::Display* d, ::Picture source, double sx, double sy, bool smooth) {
    XTransform t{{{XDoubleToFixed(1 / sx), 0, 0},
                  {0, XDoubleToFixed(1 / sy), 0},
                  {0, 0, XDoubleToFixed(1)}}};
    XRenderSetPictureTransform(d, source, &t);
    XRenderSetPictureFilter(d, source, smooth ? FilterBilinear : FilterNearest, nullptr, 0);
    XRenderPictureAttributes a{};
    a.repeat = RepeatPad;
    XRenderChangePicture(d, source, CPRepeat, &a);
}

// The shown rectangle as the server draws it, row by row.
std::vector<std::uint32_t> serverPicture(::Display* d, const Picture& p, const ScalePlan& plan) {
    const Window root = DefaultRootWindow(d);
    XRenderPictFormat* rgb = XRenderFindStandardFormat(d, PictStandardRGB24);
    const int k = plan.factor;
    const Rect& s = plan.shown;
    const Pixmap page = XCreatePixmap(d, root, kPageWidth, kPageHeight, 24);
    const Pixmap enlarged =
        XCreatePixmap(d, root, unsigned(kPageWidth * k), unsigned(kPageHeight * k), 24);
    const Pixmap target = XCreatePixmap(d, root, unsigned(s.width), unsigned(s.height), 24);
    std::vector<std::uint32_t> colours(p.indices.size());
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = p.lut[p.indices[i]];
    XImage* image =
        XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0,
                     reinterpret_cast<char*>(colours.data()), kPageWidth, kPageHeight, 32, 0);
    const GC gc = XCreateGC(d, page, 0, nullptr);
    XPutImage(d, page, gc, image, 0, 0, 0, 0, kPageWidth, kPageHeight);
    image->data = nullptr;
    XDestroyImage(image);
    const ::Picture pagePicture = XRenderCreatePicture(d, page, rgb, 0, nullptr);
    const ::Picture enlargedPicture = XRenderCreatePicture(d, enlarged, rgb, 0, nullptr);
    const ::Picture targetPicture = XRenderCreatePicture(d, target, rgb, 0, nullptr);
    ::Picture from = pagePicture;
    if (k > 1) {
        setScaling(d, pagePicture, k, k, false);
        XRenderComposite(d, PictOpSrc, pagePicture, 0, enlargedPicture, 0, 0, 0, 0, 0, 0,
                         unsigned(kPageWidth * k), unsigned(kPageHeight * k));
        from = enlargedPicture;
    }
    setScaling(d, from, double(s.width) / (kPageWidth * k), double(s.height) / (kPageHeight * k),
               true);
    XRenderComposite(d, PictOpSrc, from, 0, targetPicture, 0, 0, 0, 0, 0, 0, unsigned(s.width),
                     unsigned(s.height));
    XImage* shown =
        XGetImage(d, target, 0, 0, unsigned(s.width), unsigned(s.height), AllPlanes, ZPixmap);
    std::vector<std::uint32_t> pixels(std::size_t(s.width) * std::size_t(s.height));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            pixels[std::size_t(y * s.width + x)] = std::uint32_t(XGetPixel(shown, x, y)) & 0xFFFFFF;
    XDestroyImage(shown);
    for (const ::Picture picture : {pagePicture, enlargedPicture, targetPicture})
        XRenderFreePicture(d, picture);
    XFreeGC(d, gc);
    for (const Pixmap pixmap : {page, enlarged, target})
        XFreePixmap(d, pixmap);
    return pixels;
}

int largestStep(std::uint32_t a, std::uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 24; shift += 8)
        largest = std::max(largest, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
    return largest;
}

TEST(Scaling, WithinAStepOfTheServersRenderAtEverySize) {
    testkit::XServer server(1024, 768);
    ::Display* d = server.connection();
    int event = 0, error = 0;
    ASSERT_TRUE(XRenderQueryExtension(d, &event, &error));
    struct Size {
        int width, height;
    };
    const Size sizes[] = {
        {1920, 1080}, // the common full screen: twice, then down to 0.9
        {1024, 768},  // twice, then down to 0.64
        {2500, 1500}, // three times, whose step is not exact in 16.16
        {3000, 2000}, // four times, then down to 0.9375
        {700, 500},   // smaller than the page: straight down from it
        {1000, 1000}, // width-limited, rows rounded
    };
    unsigned seed = 1;
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const ScalePlan plan = planScale(size.width, size.height, false);
        ASSERT_TRUE(plan.smooth);
        const Picture p = randomPicture(seed++);
        std::vector<std::uint32_t> ours(std::size_t(size.width) * std::size_t(size.height));
        const ScaledView view =
            scaledView(DestinationArea{ours.data(), size.width, size.width, size.height, {}}, plan);
        ScaleRows scratch;
        scaleWhole(p.indices.data(), p.lut, view, scratch);
        finishConversion();
        const std::vector<std::uint32_t> theirs = serverPicture(d, p, plan);
        const Rect& s = plan.shown;
        int worst = 0, mismatches = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const std::uint32_t a =
                    ours[std::size_t(s.y + y) * std::size_t(size.width) + std::size_t(s.x + x)];
                const std::uint32_t b = theirs[std::size_t(y * s.width + x)];
                const int step = largestStep(a, b);
                const bool corner = view.columns.weight[std::size_t(x)] != 0 &&
                                    view.rows.weight[std::size_t(y)] != 0;
                worst = std::max(worst, step);
                if ((step > 1 || (step != 0 && !corner)) && ++mismatches <= 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << a << " against "
                                  << b << (corner ? " (a corner)" : "");
            }
        EXPECT_LE(worst, 1);
    }
}

} // namespace
} // namespace digitloom
