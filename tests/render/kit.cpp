#include "kit.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace rendertest {

namespace {

struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng's errors longjmp back here; nothing between needs a destructor.
bool readAll(png_structp png, png_infop info, std::FILE* file) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

} // namespace

StoredPng readPng(const std::filesystem::path& path) {
    StoredPng stored;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    PngRead r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (r.png)
        r.info = png_create_info_struct(r.png);
    if (!file || !r.info || !readAll(r.png, r.info, file.get()))
        return stored;
    stored.width = png_get_image_width(r.png, r.info);
    stored.height = png_get_image_height(r.png, r.info);
    stored.colourType = png_get_color_type(r.png, r.info);
    stored.bitDepth = png_get_bit_depth(r.png, r.info);
    png_colorp plte = nullptr;
    int entries = 0;
    if (png_get_PLTE(r.png, r.info, &plte, &entries) == PNG_INFO_PLTE)
        for (int i = 0; i < entries; ++i)
            stored.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
    if (stored.colourType == PNG_COLOR_TYPE_PALETTE && stored.bitDepth == 8) {
        png_bytepp rows = png_get_rows(r.png, r.info);
        for (std::uint32_t y = 0; y < stored.height; ++y)
            stored.indices.insert(stored.indices.end(), rows[y], rows[y] + stored.width);
    }
    stored.ok = true;
    return stored;
}

} // namespace rendertest
