#include "render/gif_clip.h"

#include <gif_lib.h>

#include <array>
#include <memory>
#include <vector>

namespace digitloom {
namespace {

int writeToPending(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<PendingFile*>(gif->UserData);
    writePending(*out, bytes, static_cast<std::size_t>(count));
    return out->writeError == 0 ? count : 0;
}

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

Fault gifFault(int code) {
    const char* text = GifErrorString(code != 0 ? code : E_GIF_ERR_WRITE_FAILED);
    return Fault(std::string("cannot encode the GIF: ") + (text ? text : "unknown GIF error"));
}

} // namespace

GifClip::~GifClip() {
    if (gif)
        EGifCloseFile(gif, nullptr);
}

Fault openGifClip(GifClip& clip, PendingFile& out, int delayCentiseconds, int scale) {
    int code = 0;
    clip.delayCentiseconds = delayCentiseconds;
    clip.scale = scale;
    clip.gif = EGifOpen(&out, writeToPending, &code);
    if (!clip.gif)
        return gifFault(code);
    // The graphic control and application extensions need GIF89a.
    EGifSetGifVersion(clip.gif, true);
    return {};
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
Fault writeScreen(GifClip& clip, const std::array<Rgb, 256>& colours) {
    const ColourMap map = colourMap(colours);
    if (!map)
        return gifFault(E_GIF_ERR_NOT_ENOUGH_MEM);
    if (EGifPutScreenDesc(clip.gif, kPageWidth * clip.scale, kPageHeight * clip.scale, 8, 0,
                          map.get()) == GIF_ERROR)
        return gifFault(clip.gif->Error);
    // Loop count 0, little-endian: loop forever.
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    static const GifByteType kLoopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(clip.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(clip.gif, 11, kNetscape) == GIF_ERROR ||
        EGifPutExtensionBlock(clip.gif, 3, kLoopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(clip.gif) == GIF_ERROR)
        return gifFault(clip.gif->Error);
    clip.globalColours = colours;
    clip.started = true;
    return {};
}

// The page rectangle of an image, in page pixels: columns [x0, x1), rows
// [y0, y1).
struct Area {
    int x0 = kPageWidth, y0 = kPageHeight, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1; }
};

// What the next image draws. A pixel changes on screen when its index
// changes or its index's colour does. Only those are drawn; the others are
// left transparent, with an index that no drawn pixel uses.
struct ImagePlan {
    std::array<Rgb, 256> colours; // the page's palette as shown
    std::array<bool, 256> recoloured{};
    bool first = false; // the whole page, with no transparency
    Area area;          // the changed pixels' rectangle
    int transparent = NO_TRANSPARENT_COLOR;

    bool changed(const GifClip& clip, const Page& page, std::size_t p) const {
        return first || page.pixels[p] != clip.shownIndices[p] || recoloured[page.pixels[p]];
    }
};

ImagePlan planImage(const GifClip& clip, const Page& page) {
    ImagePlan plan;
    for (std::size_t i = 0; i < plan.colours.size(); ++i)
        plan.colours[i] = colourWordToRgb(page.palette[i]);
    plan.first = !clip.started;
    for (std::size_t i = 0; i < plan.colours.size(); ++i)
        plan.recoloured[i] = !plan.first && !(plan.colours[i] == clip.shownColours[i]);
    std::array<bool, 256> drawn{};
    Area& area = plan.area;
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x) {
            const auto p = static_cast<std::size_t>(y * kPageWidth + x);
            if (!plan.changed(clip, page, p))
                continue;
            drawn[page.pixels[p]] = true;
            area = {std::min(area.x0, x), std::min(area.y0, y), std::max(area.x1, x + 1),
                    std::max(area.y1, y + 1)};
        }
    for (int i = 255; i >= 0 && !plan.first; --i)
        if (!drawn[static_cast<std::size_t>(i)]) {
            plan.transparent = i;
            break;
        }
    if (area.empty()) // nothing changed: one transparent pixel carries the delay
        area = {0, 0, 1, 1};
    return plan;
}

// The graphic control extension: the delay, and the transparent index.
Fault writeControl(GifClip& clip, int transparent) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = clip.delayCentiseconds;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(clip.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
        GIF_ERROR)
        return gifFault(clip.gif->Error);
    return {};
}

// The image descriptor, with a colour table of its own when the palette
// differs from the global one, and the rectangle's pixels, scaled.
Fault writeImage(GifClip& clip, const Page& page, const ImagePlan& plan) {
    ColourMap local;
    if (plan.colours != clip.globalColours) {
        local = colourMap(plan.colours);
        if (!local)
            return gifFault(E_GIF_ERR_NOT_ENOUGH_MEM);
    }
    const Area& area = plan.area;
    const int k = clip.scale;
    const int width = area.x1 - area.x0;
    if (EGifPutImageDesc(clip.gif, area.x0 * k, area.y0 * k, width * k, (area.y1 - area.y0) * k,
                         false, local.get()) == GIF_ERROR)
        return gifFault(clip.gif->Error);
    // EGifPutLine masks the line in place, so it gets a fresh copy each time.
    std::vector<GifPixelType> line(static_cast<std::size_t>(width * k));
    for (int y = area.y0; y < area.y1; ++y)
        for (int copy = 0; copy < k; ++copy) {
            auto out = line.begin();
            for (int x = area.x0; x < area.x1; ++x) {
                const auto p = static_cast<std::size_t>(y * kPageWidth + x);
                const auto index = static_cast<GifPixelType>(
                    plan.changed(clip, page, p) ? page.pixels[p] : plan.transparent);
                out = std::fill_n(out, k, index);
            }
            if (EGifPutLine(clip.gif, line.data(), width * k) == GIF_ERROR)
                return gifFault(clip.gif->Error);
        }
    return {};
}

} // namespace

Fault addGifImage(GifClip& clip, const Page& page) {
    const ImagePlan plan = planImage(clip, page);
    if (plan.first)
        if (Fault fault = writeScreen(clip, plan.colours))
            return fault;
    if (Fault fault = writeControl(clip, plan.transparent))
        return fault;
    if (Fault fault = writeImage(clip, page, plan))
        return fault;
    clip.shownIndices.assign(page.pixels.begin(), page.pixels.end());
    clip.shownColours = plan.colours;
    return {};
}

Fault closeGifClip(GifClip& clip) {
    if (!clip.started) // no image: still a valid, empty screen
        if (Fault fault = writeScreen(clip, clip.globalColours))
            return fault;
    int code = 0;
    const int result = EGifCloseFile(clip.gif, &code);
    clip.gif = nullptr;
    return result == GIF_OK ? Fault() : gifFault(code);
}

} // namespace digitloom
