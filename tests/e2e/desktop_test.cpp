// The program's window as a desktop sees it: the icon that task bars and
// window lists show for it, and the window manager's Alt+F4.
#include "session.h"

#include "icon/icon.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace e2e {
namespace {

// _NET_WM_ICON: width, height, then that many 0xAARRGGBB pixels row by row,
// possibly followed by further sizes. Each is a 32-bit CARDINAL on the wire;
// Xlib hands format-32 items over as longs, sign-extended, so only their low
// 32 bits are kept.
std::vector<unsigned long> windowIconProperty(::Display* dpy, Window window) {
    const Atom icon = XInternAtom(dpy, "_NET_WM_ICON", False);
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> words;
    if (XGetWindowProperty(dpy, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < items; ++i)
                words.push_back(longs[i] & 0xFFFFFFFFul);
        }
        XFree(data);
    }
    return words;
}

TEST(WindowOnADesktop, CarriesTheProgramsIconForTaskBarsAndWindowLists) {
    Running run;
    ASSERT_NE(run.window, 0u);
    const std::vector<unsigned long> property =
        windowIconProperty(run.server.connection(), run.window);
    ASSERT_GE(property.size(), 2u) << "no _NET_WM_ICON on the window";

    // The largest square cut from the picture, opaque.
    const digitloom::IconPicture icon =
        digitloom::iconPicture(*digitloom::iconPage(), digitloom::kLargestCut);
    ASSERT_EQ(property[0], unsigned(icon.size));
    ASSERT_EQ(property[1], unsigned(icon.size));
    ASSERT_GE(property.size(), 2 + icon.pixels.size());
    int wrong = 0;
    for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
        const digitloom::Rgb c = icon.pixels[i];
        wrong += property[2 + i] != (0xFF000000ul | unsigned(c.r) << 16 | unsigned(c.g) << 8 | c.b);
    }
    EXPECT_EQ(wrong, 0) << "pixels of the window's icon that differ from the program's icon";
    EXPECT_TRUE(endsOnAKey(run));
}

// The program takes no action on Alt+F4 itself (held with Alt, F4 is ignored);
// on a desktop the window manager takes it and asks the window to close.
TEST(WindowOnADesktop, AltF4FromTheWindowManagerEndsItWithStatusZero) {
    Running run(Desktop{.windowManager = true});
    ASSERT_NE(run.window, 0u);
    ASSERT_TRUE(showsThePage(run));
    pressKey(run.server.connection(), run.window, XK_F4, {XK_Alt_L});
    EXPECT_TRUE(endedWithStatusZero(run.program.waitExit(2s)));
}

} // namespace
} // namespace e2e
