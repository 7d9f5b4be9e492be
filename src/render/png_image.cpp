#include "render/png_image.h"

#include <png.h>

#include <new>

namespace digitloom {
namespace {

// Owns libpng's write and info structs.
struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;

    PngWrite() = default;
    PngWrite(const PngWrite&) = delete;
    PngWrite& operator=(const PngWrite&) = delete;
    ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

void appendBytes(png_structp png, png_bytep data, std::size_t count) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        bytes->insert(bytes->end(), data, data + count);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // png_error unwinds by longjmp, so it is called only here, where no
    // object with a destructor is live in this frame.
    if (!grown)
        png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

// The only error possible when encoding to memory is running out of it, which
// encodePng reports as its fault; libpng's own message would be a second line
// on stderr.
void quietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void quietWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp back to the setjmp below. Everything
// between the two is libpng's code, scaleRow (which cannot fail: `row` is
// allocated before) or this function, whose locals need no destructor, so the
// jump skips no cleanup.
bool writeImage(png_structp png, png_infop info, const Page& page, const png_color* plte, int scale,
                std::vector<std::uint8_t>& row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, png_uint_32(kPageWidth * scale), png_uint_32(kPageHeight * scale), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, plte, 256);
    png_write_info(png, info);
    for (int y = 0; y < kPageHeight; ++y) {
        scaleRow(page, y, scale, row);
        for (int copy = 0; copy < scale; ++copy)
            png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

Fault encodePng(const Page& page, int scale, std::vector<std::uint8_t>& png) {
    png.clear();
    const Fault outOfMemory("out of memory while encoding the PNG");
    png_color plte[256];
    for (int i = 0; i < 256; ++i) {
        const Rgb c = colourWordToRgb(page.palette[static_cast<std::size_t>(i)]);
        plte[i] = {c.r, c.g, c.b};
    }
    PngWrite w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (w.png)
        w.info = png_create_info_struct(w.png);
    if (!w.info)
        return outOfMemory;
    png_set_write_fn(w.png, &png, appendBytes, flushNothing);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kPageWidth * scale));
    if (!writeImage(w.png, w.info, page, plte, scale, row))
        return outOfMemory;
    return {};
}

} // namespace digitloom
