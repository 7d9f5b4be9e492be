// make_icons: writes the program's icon (icon/icon.h) in the forms the build
// installs and compiles in, each made afresh from the pattern:
//
//     make_icons ICON_FOLDER HEADER
//     make_icons --web WEB_FOLDER
//
// ICON_FOLDER gets digitloom-N.png for each of the icon theme's sizes and
// digitloom.svg, the largest cut with each pixel a square; HEADER is the
// window's icon as a C++ array, for the program to hand to SDL without
// reading a file. WEB_FOLDER gets the web page's icons (kWebIcons), the
// still it shows without JavaScript and offers as its preview (digitloom.png,
// the page at kStillFrame) and the card a shared link shows
// (digitloom-card.png: the still on black at 2:1, the shape a large card
// takes, so that the 4:3 picture is not cropped). Exit status 1, with a line
// on stderr, when a file cannot be written.
#include "icon/icon.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace digitloom;

std::string hexColour(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

bool writePng(const IconPicture& icon, const std::filesystem::path& path) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(icon.pixels.size() * 3);
    for (const Rgb& c : icon.pixels)
        rgb.insert(rgb.end(), {c.r, c.g, c.b});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(icon.size);
    image.height = png_uint_32(icon.pixels.size() / std::size_t(icon.size));
    image.format = PNG_FORMAT_RGB;
    const bool written =
        png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    if (!written)
        std::fprintf(stderr, "make_icons: %s: %s\n", path.c_str(), image.message);
    png_image_free(&image);
    return written;
}

std::uint32_t keyOf(Rgb c) {
    return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
}

// As writePng, with a palette where the picture has 256 colours or fewer
// (the page has 64): half the bytes of the same picture in RGB.
bool writePalettedPng(const IconPicture& picture, const std::filesystem::path& path) {
    std::map<std::uint32_t, std::uint8_t> indexOf;
    std::vector<std::uint8_t> colourMap, indices;
    indices.reserve(picture.pixels.size());
    for (const Rgb& c : picture.pixels) {
        const auto [at, added] = indexOf.try_emplace(keyOf(c), std::uint8_t(indexOf.size()));
        if (added && indexOf.size() > 256)
            return writePng(picture, path);
        if (added)
            colourMap.insert(colourMap.end(), {c.r, c.g, c.b});
        indices.push_back(at->second);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.size);
    image.height = png_uint_32(picture.pixels.size() / std::size_t(picture.size));
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = png_uint_32(indexOf.size());
    const bool written =
        png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, colourMap.data()) != 0;
    if (!written)
        std::fprintf(stderr, "make_icons: %s: %s\n", path.c_str(), image.message);
    png_image_free(&image);
    return written;
}

Rgb rgbOf(std::uint32_t key) {
    return Rgb{std::uint8_t(key >> 16), std::uint8_t(key >> 8), std::uint8_t(key)};
}

// The icon's most common colour, as keyOf gives it.
std::uint32_t mostCommonColour(const IconPicture& icon) {
    std::map<std::uint32_t, int> counts;
    for (const Rgb& c : icon.pixels)
        ++counts[keyOf(c)];
    std::uint32_t most = 0;
    int count = 0;
    for (const auto& [colour, n] : counts)
        if (n > count) {
            count = n;
            most = colour;
        }
    return most;
}

struct SvgPath {
    std::ostringstream d;
    bool started = false;
    int x = 0, y = 0; // where the pen is, in pixels (the row's middle is y + 0.5)
};

// For each colour but the background, a path along the middle of its runs
// of pixels, row by row, each run a relative move and a horizontal line.
std::map<std::uint32_t, SvgPath> runPaths(const IconPicture& icon, std::uint32_t background) {
    std::map<std::uint32_t, SvgPath> paths;
    const int n = icon.size;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n;) {
            const std::uint32_t colour = keyOf(icon.pixels[std::size_t(y * n + x)]);
            int run = 1;
            while (x + run < n && keyOf(icon.pixels[std::size_t(y * n + x + run)]) == colour)
                ++run;
            if (colour != background) {
                SvgPath& p = paths[colour];
                if (!p.started)
                    p.d << 'M' << x << ' ' << y << ".5";
                else // a minus sign parts the two numbers as well as a space
                    p.d << 'm' << x - p.x << (y < p.y ? "" : " ") << y - p.y;
                p.d << 'h' << run;
                p.started = true;
                p.x = x + run;
                p.y = y;
            }
            x += run;
        }
    return paths;
}

// Each pixel a square of the viewBox, drawn with crisp edges so that a
// renderer puts each on whole device pixels. The most common colour is the
// background; each other colour is one path stroked one unit wide along the
// middle of its runs of pixels: about 7 bytes a run, some 20 KB for the
// 64-pixel cut.
std::string svgOf(const IconPicture& icon) {
    const std::uint32_t background = mostCommonColour(icon);
    const std::string side = std::to_string(icon.size);
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << side << "\" height=\"" << side
        << "\" viewBox=\"0 0 " << side << " " << side << "\" shape-rendering=\"crispEdges\">\n"
        << "<rect width=\"" << side << "\" height=\"" << side << "\" fill=\""
        << hexColour(rgbOf(background)) << "\"/>\n";
    for (const auto& [colour, path] : runPaths(icon, background))
        svg << "<path stroke=\"" << hexColour(rgbOf(colour)) << "\" d=\"" << path.d.str()
            << "\"/>\n";
    svg << "</svg>\n";
    return svg.str();
}

std::string headerOf(const IconPicture& icon) {
    std::ostringstream h;
    h << "// The window's own icon, made by make_icons from icon/icon.h's picture:\n"
         "// kWindowIconSize x kWindowIconSize pixels as 0xAARRGGBB words, row by row.\n"
         "#pragma once\n\n#include <cstdint>\n\nnamespace digitloom {\n\n"
         "inline constexpr int kWindowIconSize = "
      << icon.size << ";\ninline constexpr std::uint32_t kWindowIcon[] = {";
    char word[16];
    for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
        const Rgb c = icon.pixels[i];
        std::snprintf(word, sizeof word, "0xff%02x%02x%02x,", c.r, c.g, c.b);
        h << (i % 8 == 0 ? "\n    " : " ") << word;
    }
    h << "\n};\n\n} // namespace digitloom\n";
    return h.str();
}

bool writeText(const std::string& text, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out)
        std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
    return bool(out);
}

// The page's pixels width x height wide with the page in the middle, on
// black (width and height at least the page's).
IconPicture framedPage(const Page& page, int width, int height) {
    IconPicture picture{width, std::vector<Rgb>(std::size_t(width) * std::size_t(height))};
    const int left = (width - kPageWidth) / 2, top = (height - kPageHeight) / 2;
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x)
            picture.pixels[std::size_t((top + y) * width + left + x)] =
                colourWordToRgb(page.palette[page.pixels[std::size_t(y * kPageWidth + x)]]);
    return picture;
}

bool writeWebFiles(const Page& page, const std::filesystem::path& folder) {
    bool ok = true;
    for (const WebIcon& icon : kWebIcons)
        ok = writePalettedPng(iconPictureCut(page, icon.size, icon.cut), folder / icon.name) && ok;
    ok =
        writePalettedPng(framedPage(page, kPageWidth, kPageHeight), folder / "digitloom.png") && ok;
    ok = writePalettedPng(framedPage(page, 2 * kPageHeight, kPageHeight),
                          folder / "digitloom-card.png") &&
         ok;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icons ICON_FOLDER HEADER\n"
                             "       make_icons --web WEB_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[std::string_view(argv[1]) == "--web" ? 2 : 1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::unique_ptr<Page> page = iconPage();
    if (std::string_view(argv[1]) == "--web")
        return writeWebFiles(*page, folder) ? 0 : 1;
    bool ok = true;
    for (int size : kIconSizes)
        ok = writePng(iconPicture(*page, size),
                      folder / ("digitloom-" + std::to_string(size) + ".png")) &&
             ok;
    const IconPicture largestCut = iconPicture(*page, kLargestCut);
    ok = writeText(svgOf(largestCut), folder / "digitloom.svg") && ok;
    ok = writeText(headerOf(largestCut), argv[2]) && ok;
    return ok ? 0 : 1;
}
