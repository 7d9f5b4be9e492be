#include "render/gif_clip.h"

#include <gif_lib.h>

#include <array>
#include <memory>
#include <vector>

namespace digitloom {
namespace {

int writeToPending(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<PendingFile*>(gif->UserData);
    return writePending(*out, bytes, static_cast<std::size_t>(count)) ? count : 0;
}

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

bool failed(GifClip& clip, int code) {
    if (clip.error == 0)
        clip.error = code != 0 ? code : E_GIF_ERR_WRITE_FAILED;
    return false;
}

} // namespace

GifClip::~GifClip() {
    if (gif)
        EGifCloseFile(gif, nullptr);
}

bool openGifClip(GifClip& clip, PendingFile& out, int delayCentiseconds, int scale) {
    int code = 0;
    clip.delayCentiseconds = delayCentiseconds;
    clip.scale = scale;
    clip.gif = EGifOpen(&out, writeToPending, &code);
    if (!clip.gif)
        return failed(clip, code);
    // The graphic control and application extensions need GIF89a.
    EGifSetGifVersion(clip.gif, true);
    return true;
}

namespace {

using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

ColourMap colourMap(const std::array<Rgb, 256>& colours) {
    std::array<GifColorType, 256> table;
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {colours[i].r, colours[i].g, colours[i].b};
    return ColourMap(GifMakeMapObject(256, table.data()));
}

// The logical screen with the global colour table, and the loop extension.
bool writeScreen(GifClip& clip, const std::array<Rgb, 256>& colours) {
    const ColourMap map = colourMap(colours);
    if (!map)
        return failed(clip, E_GIF_ERR_NOT_ENOUGH_MEM);
    if (EGifPutScreenDesc(clip.gif, kPageWidth * clip.scale, kPageHeight * clip.scale, 8, 0,
                          map.get()) == GIF_ERROR)
        return failed(clip, clip.gif->Error);
    // Loop count 0, little-endian: loop forever.
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    static const GifByteType kLoopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(clip.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(clip.gif, 11, kNetscape) == GIF_ERROR ||
        EGifPutExtensionBlock(clip.gif, 3, kLoopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(clip.gif) == GIF_ERROR)
        return failed(clip, clip.gif->Error);
    clip.globalColours = colours;
    clip.started = true;
    return true;
}

// The page rectangle of an image, in page pixels: columns [x0, x1), rows
// [y0, y1).
struct Area {
    int x0 = kPageWidth, y0 = kPageHeight, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1; }
};

} // namespace

bool addGifImage(GifClip& clip, const Page& page) {
    std::array<Rgb, 256> colours;
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = colourWordToRgb(page.palette[i]);
    const bool first = !clip.started;
    if (first && !writeScreen(clip, colours))
        return false;

    // A pixel changes on screen when its index changes or its index's colour
    // does. Only those are drawn; the others are left transparent, with an
    // index that no drawn pixel uses.
    std::array<bool, 256> recoloured{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        recoloured[i] = !first && !(colours[i] == clip.shownColours[i]);
    auto changed = [&](std::size_t p) {
        return first || page.pixels[p] != clip.shownIndices[p] || recoloured[page.pixels[p]];
    };
    Area area;
    std::array<bool, 256> drawn{};
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x) {
            const auto p = static_cast<std::size_t>(y * kPageWidth + x);
            if (!changed(p))
                continue;
            drawn[page.pixels[p]] = true;
            area = {std::min(area.x0, x), std::min(area.y0, y), std::max(area.x1, x + 1),
                    std::max(area.y1, y + 1)};
        }
    int transparent = NO_TRANSPARENT_COLOR;
    for (int i = 255; i >= 0 && !first; --i)
        if (!drawn[static_cast<std::size_t>(i)]) {
            transparent = i;
            break;
        }
    if (area.empty()) // nothing changed: one transparent pixel carries the delay
        area = {0, 0, 1, 1};

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = clip.delayCentiseconds;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(clip.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
        GIF_ERROR)
        return failed(clip, clip.gif->Error);

    ColourMap local;
    if (colours != clip.globalColours) {
        local = colourMap(colours);
        if (!local)
            return failed(clip, E_GIF_ERR_NOT_ENOUGH_MEM);
    }
    const int k = clip.scale;
    const int width = area.x1 - area.x0;
    if (EGifPutImageDesc(clip.gif, area.x0 * k, area.y0 * k, width * k, (area.y1 - area.y0) * k,
                         false, local.get()) == GIF_ERROR)
        return failed(clip, clip.gif->Error);
    // EGifPutLine masks the line in place, so it gets a fresh copy each time.
    std::vector<GifPixelType> line(static_cast<std::size_t>(width * k));
    for (int y = area.y0; y < area.y1; ++y)
        for (int copy = 0; copy < k; ++copy) {
            auto out = line.begin();
            for (int x = area.x0; x < area.x1; ++x) {
                const auto p = static_cast<std::size_t>(y * kPageWidth + x);
                const auto index =
                    static_cast<GifPixelType>(changed(p) ? page.pixels[p] : transparent);
                out = std::fill_n(out, k, index);
            }
            if (EGifPutLine(clip.gif, line.data(), width * k) == GIF_ERROR)
                return failed(clip, clip.gif->Error);
        }
    clip.shownIndices.assign(page.pixels.begin(), page.pixels.end());
    clip.shownColours = colours;
    return true;
}

bool closeGifClip(GifClip& clip) {
    int code = 0;
    if (!clip.started && clip.error == 0) // no image: still a valid, empty screen
        writeScreen(clip, clip.globalColours);
    const int result = EGifCloseFile(clip.gif, &code);
    clip.gif = nullptr;
    return result == GIF_OK || failed(clip, code);
}

std::string gifErrorText(const GifClip& clip) {
    const char* text = GifErrorString(clip.error);
    return text ? text : "unknown GIF error";
}

} // namespace digitloom
