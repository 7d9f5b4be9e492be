// Where a Win32 window's refresh passes draw: a 32-bit DIB section of the
// window's size (0x00RRGGBB words, top row first), selected into a memory
// device context, from which the changed rectangles go to the window with
// BitBlt. The section always holds the whole picture, so a repaint the
// system asks for is one more BitBlt.
//
// Included only by the display's Win32 code: it needs windows.h.
#pragma once

#include "raster/convert.h"
#include "raster/layout.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace digitloom {

// The pixels' packing: red at bit 16, green at 8, blue at 0.
inline constexpr PixelFormat kDibFormat{{16, 8, 0}, {0, 0, 0}, 0};

class DibSurface {
  public:
    // Null when the system has no memory for one this large.
    static std::unique_ptr<DibSurface> create(int width, int height);
    ~DibSurface();
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;

    DestinationArea area() const;
    int width() const { return width_; }
    int height() const { return height_; }

    // Copies these rectangles of the section to the same places of window.
    void send(HWND window, const std::vector<Rect>& rects) const;
    // Copies the rectangle `part` to the same place of `target`.
    void paint(HDC target, const RECT& part) const;

  private:
    DibSurface() = default;

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr; // the DC's own bitmap, selected back before it goes
    std::uint32_t* pixels_ = nullptr;
    int width_ = 0, height_ = 0;
};

} // namespace digitloom
