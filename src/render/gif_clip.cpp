#include "render/gif_clip.h"

#include <gif_lib.h>

#include <algorithm>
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

void addShownColours(ShownColours& shown, const Page& page) {
    std::array<bool, 256> used{};
    for (std::uint8_t index : page.pixels)
        used[index] = true;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const Rgb c = colourWordToRgb(page.palette[i]);
        if (used[i] &&
            std::find(shown.colours.begin(), shown.colours.end(), c) == shown.colours.end())
            shown.colours.push_back(c);
    }
}

Fault openGifClip(GifClip& clip, PendingFile& out, int delayCentiseconds, int scale,
                  const ShownColours& colours) {
    int code = 0;
    clip.delayCentiseconds = delayCentiseconds;
    clip.scale = scale;
    clip.globalColours = colours.colours;
    if (clip.globalColours.size() > 256)
        clip.globalColours.resize(256); // the rest get tables of their own
    if (clip.globalColours.empty())
        clip.globalColours.push_back({0, 0, 0});
    clip.gif = EGifOpen(&out, writeToPending, &code);
    if (!clip.gif)
        return gifFault(code);
    // The graphic control and application extensions need GIF89a.
    EGifSetGifVersion(clip.gif, true);
    return {};
}

namespace {

using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

// The entries a table of n colours takes: the power of two at or above n,
// at least 2, so that its codes start at the fewest bits that name them.
int tableSize(std::size_t n) {
    int size = 2;
    while (static_cast<std::size_t>(size) < n)
        size *= 2;
    return size;
}

ColourMap colourMap(const std::vector<Rgb>& colours) {
    std::array<GifColorType, 256> table{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        table[i] = {colours[i].r, colours[i].g, colours[i].b};
    return ColourMap(GifMakeMapObject(tableSize(colours.size()), table.data()));
}

// The logical screen with the global colour table, and the loop extension.
Fault writeScreen(GifClip& clip) {
    const ColourMap map = colourMap(clip.globalColours);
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
// changes or its index's colour does. The page indices of the pixels in the
// rectangle are `drawn` when they change and `kept` when they do not.
struct ImagePlan {
    std::array<Rgb, 256> colours; // the page's palette as shown
    std::array<bool, 256> recoloured{}, drawn{}, kept{};
    bool first = false;          // the whole page, with no transparency
    Area area;                   // the changed pixels' rectangle
    std::vector<Rgb> local;      // a table of its own; empty when the global one serves
    std::array<int, 256> code{}; // each page index's entry in the table
    int transparent = NO_TRANSPARENT_COLOR;

    bool changed(const GifClip& clip, const Page& page, std::size_t p) const {
        return first || page.pixels[p] != clip.shownIndices[p] || recoloured[page.pixels[p]];
    }
};

// Finds each index's colour in table; the transparent entry is one that no
// changed pixel is drawn with. False when a colour the image needs is not in
// the table: a changed pixel's, or with no transparent entry left, an
// unchanged one's.
bool mapOnto(ImagePlan& plan, const std::vector<Rgb>& table) {
    std::array<bool, 256> taken{};
    for (std::size_t i = 0; i < 256; ++i) {
        const auto at = std::find(table.begin(), table.end(), plan.colours[i]);
        plan.code[i] = at == table.end() ? -1 : static_cast<int>(at - table.begin());
        if (plan.drawn[i] && plan.code[i] < 0)
            return false;
        if (plan.drawn[i])
            taken[std::size_t(plan.code[i])] = true;
    }
    plan.transparent = NO_TRANSPARENT_COLOR;
    for (int i = tableSize(table.size()) - 1; i >= 0 && !plan.first; --i)
        if (!taken[std::size_t(i)]) {
            plan.transparent = i;
            return true;
        }
    for (std::size_t i = 0; i < 256; ++i)
        if (plan.kept[i] && plan.code[i] < 0)
            return false;
    return true;
}

// The rectangle, and which indices are drawn and kept in it.
void findChanges(ImagePlan& plan, const GifClip& clip, const Page& page) {
    Area& area = plan.area;
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x) {
            const auto p = static_cast<std::size_t>(y * kPageWidth + x);
            if (!plan.changed(clip, page, p))
                continue;
            plan.drawn[page.pixels[p]] = true;
            area = {std::min(area.x0, x), std::min(area.y0, y), std::max(area.x1, x + 1),
                    std::max(area.y1, y + 1)};
        }
    if (area.empty()) // nothing changed: one transparent pixel carries the delay
        area = {0, 0, 1, 1};
    for (int y = area.y0; y < area.y1; ++y)
        for (int x = area.x0; x < area.x1; ++x) {
            const auto p = static_cast<std::size_t>(y * kPageWidth + x);
            if (!plan.changed(clip, page, p))
                plan.kept[page.pixels[p]] = true;
        }
}

ImagePlan planImage(const GifClip& clip, const Page& page) {
    ImagePlan plan;
    for (std::size_t i = 0; i < plan.colours.size(); ++i)
        plan.colours[i] = colourWordToRgb(page.palette[i]);
    plan.first = !clip.started;
    for (std::size_t i = 0; i < plan.colours.size(); ++i)
        plan.recoloured[i] = !plan.first && !(plan.colours[i] == clip.shownColours[i]);
    findChanges(plan, clip, page);
    if (mapOnto(plan, clip.globalColours)) {
        // Every entry drawn: transparency is still worth an entry past the
        // table, though its codes then take a bit more (a table of its own
        // twice the size, the global colours and room).
        const std::size_t size = std::size_t(tableSize(clip.globalColours.size()));
        if (plan.first || plan.transparent != NO_TRANSPARENT_COLOR || size == 256)
            return plan;
        plan.local = clip.globalColours;
        plan.local.resize(size + 1, Rgb{0, 0, 0});
        mapOnto(plan, plan.local);
        return plan;
    }
    // Colours beyond the global table: a table of just the image's own.
    for (std::size_t i = 0; i < 256; ++i)
        if ((plan.drawn[i] || plan.kept[i]) &&
            std::find(plan.local.begin(), plan.local.end(), plan.colours[i]) == plan.local.end())
            plan.local.push_back(plan.colours[i]);
    mapOnto(plan, plan.local);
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

// The image descriptor, with its colour table when it has one of its own,
// and the rectangle's pixels, scaled.
Fault writeImage(GifClip& clip, const Page& page, const ImagePlan& plan) {
    ColourMap local;
    if (!plan.local.empty()) {
        local = colourMap(plan.local);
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
                const bool drawn =
                    plan.changed(clip, page, p) || plan.transparent == NO_TRANSPARENT_COLOR;
                const auto index =
                    static_cast<GifPixelType>(drawn ? plan.code[page.pixels[p]] : plan.transparent);
                out = std::fill_n(out, k, index);
            }
            if (EGifPutLine(clip.gif, line.data(), width * k) == GIF_ERROR)
                return gifFault(clip.gif->Error);
        }
    // giflib keeps its own copy of an image's table until the next image,
    // and drops it unfreed when that image has none: it goes here instead.
    GifFreeMapObject(clip.gif->Image.ColorMap);
    clip.gif->Image.ColorMap = nullptr;
    return {};
}

} // namespace

Fault addGifImage(GifClip& clip, const Page& page) {
    const ImagePlan plan = planImage(clip, page);
    if (plan.first)
        if (Fault fault = writeScreen(clip))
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
        if (Fault fault = writeScreen(clip))
            return fault;
    int code = 0;
    const int result = EGifCloseFile(clip.gif, &code);
    clip.gif = nullptr;
    return result == GIF_OK ? Fault() : gifFault(code);
}

} // namespace digitloom
