/*
 * Builds a block of memory that the CPU writes as plain 32-bit pixels and GDI reads as a bitmap,
 * so drawing needs no GDI calls and showing it is a straight copy. The size is fixed at creation,
 * so a resized window needs a new surface. Writers go through area(), then send() or paint()
 * copies from the same memory.
 */
#include "display/win32_surface.h"

namespace digitloom {
namespace {

// A window's device context, for as long as this lives.
struct WindowDc {
    HWND window;
    HDC dc;
    explicit WindowDc(HWND w) : window(w), dc(GetDC(w)) {}
    ~WindowDc() {
        if (dc != nullptr)
            ReleaseDC(window, dc);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
};

} // namespace

std::unique_ptr<DibSurface> DibSurface::create(int width, int height) {
    std::unique_ptr<DibSurface> s(new DibSurface);
    s->dc_ = CreateCompatibleDC(nullptr);
    // An early return here or below destroys the half-built surface, whose destructor skips the
    // handles still null.
    if (s->dc_ == nullptr)
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // negative: the top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    s->bitmap_ = CreateDIBSection(s->dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (s->bitmap_ == nullptr || bits == nullptr)
        return nullptr;
    s->previous_ = SelectObject(s->dc_, s->bitmap_);
    s->pixels_ = static_cast<std::uint32_t*>(bits);
    s->width_ = width;
    s->height_ = height;
    return s;
}

// The order matters: GDI does not delete a bitmap while it is selected into a device context.
// Deleting the section also frees the memory behind pixels_.
DibSurface::~DibSurface() {
    if (previous_ != nullptr)
        SelectObject(dc_, previous_);
    if (bitmap_ != nullptr)
        DeleteObject(bitmap_);
    if (dc_ != nullptr)
        DeleteDC(dc_);
}

DestinationArea DibSurface::area() const {
    // The pitch equals the width because 32-bit rows need no padding: 801 pixels take 3204 bytes,
    // already a multiple of four.
    return DestinationArea{pixels_, width_, width_, height_, kDibFormat};
}

void DibSurface::send(HWND window, const std::vector<Rect>& rects) const {
    const WindowDc target(window);
    if (target.dc == nullptr)
        return;
    for (const Rect& r : rects)
        BitBlt(target.dc, r.x, r.y, r.width, r.height, dc_, r.x, r.y, SRCCOPY);
    // GDI may batch the copies; the next pass writes the pixels they read.
    GdiFlush();
}

void DibSurface::paint(HDC target, const RECT& part) const {
    // RECT's right and bottom are exclusive, so left 10 and right 110 copy 100 columns.
    BitBlt(target, part.left, part.top, part.right - part.left, part.bottom - part.top, dc_,
           part.left, part.top, SRCCOPY);
    GdiFlush();
}

} // namespace digitloom
