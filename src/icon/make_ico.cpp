// make_ico: assembles the Windows icon file from the icon's PNGs (made by
// make_icons), for the Windows build's resources:
//
//     make_ico OUTPUT.ico IMAGE.png...
//
// An .ico is a 6-byte header, a 16-byte entry per image and the images; an
// image may be a whole PNG file, which Windows reads since Vista. Each
// entry takes its size from the PNG's header. Exit status 1, with a line on
// stderr, when a file cannot be read or written or is no PNG.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void putLittle(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// A PNG's width from its IHDR chunk (big-endian at byte 16); 0 when the
// bytes are no PNG.
std::uint32_t pngWidth(const Bytes& png) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()))
        return 0;
    return std::uint32_t(png[16]) << 24 | std::uint32_t(png[17]) << 16 |
           std::uint32_t(png[18]) << 8 | png[19];
}

bool fail(const std::string& what) {
    std::fprintf(stderr, "make_ico: %s\n", what.c_str());
    return false;
}

bool makeIco(const char* output, const std::vector<std::string>& inputs) {
    std::vector<Bytes> images;
    for (const std::string& name : inputs) {
        std::ifstream in(name, std::ios::binary);
        images.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const std::uint32_t width = pngWidth(images.back());
        if (width == 0 || width > 256)
            return fail(name + ": not a PNG of at most 256 pixels");
    }
    Bytes out;
    putLittle(out, 0, 2); // reserved
    putLittle(out, 1, 2); // an icon
    putLittle(out, std::uint32_t(images.size()), 2);
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (const Bytes& png : images) {
        const std::uint32_t width = pngWidth(png);
        putLittle(out, width % 256, 1); // width and height: 0 means 256
        putLittle(out, width % 256, 1);
        putLittle(out, 0, 2);  // no palette, reserved
        putLittle(out, 1, 2);  // colour planes
        putLittle(out, 32, 2); // bits a pixel, as shown
        putLittle(out, std::uint32_t(png.size()), 4);
        putLittle(out, offset, 4);
        offset += std::uint32_t(png.size());
    }
    for (const Bytes& png : images)
        out.insert(out.end(), png.begin(), png.end());
    std::ofstream file(output, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return file.good() || fail(std::string(output) + ": cannot be written");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_ico OUTPUT.ico IMAGE.png...\n");
        return 1;
    }
    return makeIco(argv[1], std::vector<std::string>(argv + 2, argv + argc)) ? 0 : 1;
}
