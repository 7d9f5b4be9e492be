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
    if (EGifPutScreenDesc(clip.gif, kPageWidth * scale, kPageHeight * scale, 8, 0, nullptr) ==
        GIF_ERROR)
        return failed(clip, clip.gif->Error);
    // Loop count 0, little-endian: loop forever.
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    static const GifByteType kLoopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(clip.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(clip.gif, 11, kNetscape) == GIF_ERROR ||
        EGifPutExtensionBlock(clip.gif, 3, kLoopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(clip.gif) == GIF_ERROR)
        return failed(clip, clip.gif->Error);
    return true;
}

bool addGifImage(GifClip& clip, const Page& page) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = clip.delayCentiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(clip.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
        GIF_ERROR)
        return failed(clip, clip.gif->Error);

    std::array<GifColorType, 256> colours;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb c = colourWordToRgb(page.palette[i]);
        colours[i] = {c.r, c.g, c.b};
    }
    const std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(256, colours.data()));
    if (!map)
        return failed(clip, E_GIF_ERR_NOT_ENOUGH_MEM);
    const int k = clip.scale;
    if (EGifPutImageDesc(clip.gif, 0, 0, kPageWidth * k, kPageHeight * k, false, map.get()) ==
        GIF_ERROR)
        return failed(clip, clip.gif->Error);
    // EGifPutLine masks the line in place, so it gets a fresh copy each time.
    std::vector<GifPixelType> row;
    for (int y = 0; y < kPageHeight; ++y)
        for (int copy = 0; copy < k; ++copy) {
            scaleRow(page, y, k, row);
            if (EGifPutLine(clip.gif, row.data(), kPageWidth * k) == GIF_ERROR)
                return failed(clip, clip.gif->Error);
        }
    return true;
}

bool closeGifClip(GifClip& clip) {
    int code = 0;
    const int result = EGifCloseFile(clip.gif, &code);
    clip.gif = nullptr;
    return result == GIF_OK || failed(clip, code);
}

std::string gifErrorText(const GifClip& clip) {
    const char* text = GifErrorString(clip.error);
    return text ? text : "unknown GIF error";
}

} // namespace digitloom
