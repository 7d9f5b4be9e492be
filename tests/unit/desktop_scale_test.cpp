// The desktop's whole scale as the window reads it from the X resources.
#include "display/window.h"

#include <gtest/gtest.h>

#include <utility>

namespace digitloom {
namespace {

TEST(DesktopScale, XftDpiOver96RoundedDown) {
    const std::pair<const char*, int> cases[] = {
        {"", 1},
        {"Xft.dpi:\t96\n", 1},
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2},
        {"Xft.dpi: 288", 3},
        {"Xft.dpi:\t144\n", 1},   // 1.5: the whole scale below
        {"Xft.dpi:\t72\n", 1},    // never below 1
        {"Xft.dpi:\tlarge\n", 1}, // malformed
        {"Xft.dpix:\t192\n", 1},  // another resource
        {"*Xft.dpi:\t192\n", 1},
    };
    for (const auto& [resources, scale] : cases)
        EXPECT_EQ(desktopScaleOf(resources), scale) << resources;
}

} // namespace
} // namespace digitloom
