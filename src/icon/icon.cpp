/*
 * Runs the pattern on a page of its own to one fixed frame, then copies a square of it out through
 * its palette, enlarging by repeated pixels.
 */
#include "icon/icon.h"

#include "pattern/pattern.h"

namespace digitloom {

std::unique_ptr<Page> iconPage() {
    PatternRun run;
    runTo(run, kIconFrame);
    return std::move(run.page);
}

IconPicture iconPicture(const Page& page, int size) {
    return iconPictureCut(page, size, size <= kLargestCut ? size : kLargestCut);
}

IconPicture iconPictureCut(const Page& page, int size, int cut) {
    // Size 256 with cut 64 gives factor 4 and a square starting at (200, 316). A cut above size
    // would give 0, a divisor below.
    const int factor = size / cut;
    const int left = kIconCentreX - cut / 2, top = kIconCentreY - cut / 2;
    IconPicture icon{size, std::vector<Rgb>(std::size_t(size) * std::size_t(size))};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::uint8_t index =
                page.pixels[std::size_t((top + y / factor) * kPageWidth + left + x / factor)];
            icon.pixels[std::size_t(y * size + x)] = colourWordToRgb(page.palette[index]);
        }
    return icon;
}

} // namespace digitloom
