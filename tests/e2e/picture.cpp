/*
 * Replays the pattern one value at a time and compares the page, seen through its palette, with a
 * picture. The replay only moves forward, so successive searches must be for later pictures; a
 * copy keeps an earlier point to return to.
 */
#include "picture.h"

namespace e2e {

using namespace digitloom;

PictureSearch::PictureSearch(std::uint32_t keptBits)
    : page_(std::make_unique<Page>()), keptBits_(keptBits) {
    startPattern(state_, *page_);
    std::uint32_t seed = 12345;
    for (int i = 0; i < 2048; ++i) {
        // The fixed seed gives every search the same sample. The low bits of such a generator
        // repeat quickly, so they are shifted out before the remainder is taken.
        seed = seed * 1664525u + 1013904223u;
        samples_.push_back((seed >> 8) % page_->pixels.size());
    }
}

PictureSearch::PictureSearch(std::uint32_t keptBits, std::int64_t startFrame)
    : PictureSearch(keptBits) {
    PatternRun run;
    runTo(run, startFrame);
    *page_ = *run.page;
    state_ = run.state;
    // Counts the skipped frames too, so results stay relative to start-up and not to startFrame.
    values_ = startValues_ = static_cast<long>(startFrame * kValuesPerFrame);
}

void PictureSearch::paintNext() {
    if (!inFrame_) {
        beginPatternFrame(state_);
        inFrame_ = true;
    }
    paintValue(state_, *page_);
    ++values_;
    // False once the frame has no further value, which makes the next call begin a new frame
    // first.
    inFrame_ = nextValue(state_);
}

// A fixed scatter of pixels rules out almost every wrong point cheaply; only
// where all of them agree is the whole page compared.
bool PictureSearch::matches(const std::vector<std::uint32_t>& picture) {
    Page& fb = *page_;
    // The colours are converted again only when the palette has changed, as this runs for each
    // value tried.
    if (fb.palette != shownPalette_) {
        shownPalette_ = fb.palette;
        for (std::size_t i = 0; i < shown_.size(); ++i) {
            const Rgb c = colourWordToRgb(fb.palette[i]);
            shown_[i] = (std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b) & keptBits_;
        }
    }
    const auto differs = [&](std::size_t p) {
        return shown_[fb.pixels[p]] != picture[p] && picture[p] != kAnyColour;
    };
    for (std::size_t p : samples_)
        if (differs(p))
            return false;
    for (std::size_t p = 0; p < fb.pixels.size(); ++p)
        if (differs(p))
            return false;
    return true;
}

PictureSearch::PictureSearch(const PictureSearch& other)
    : page_(std::make_unique<digitloom::Page>(*other.page_)), state_(other.state_),
      inFrame_(other.inFrame_), values_(other.values_), startValues_(other.startValues_),
      keptBits_(other.keptBits_), shownPalette_(other.shownPalette_), shown_(other.shown_),
      samples_(other.samples_) {}

PictureSearch& PictureSearch::operator=(const PictureSearch& other) {
    *page_ = *other.page_;
    state_ = other.state_;
    inFrame_ = other.inFrame_;
    values_ = other.values_;
    startValues_ = other.startValues_;
    keptBits_ = other.keptBits_;
    shownPalette_ = other.shownPalette_;
    shown_ = other.shown_;
    samples_ = other.samples_;
    return *this;
}

std::optional<long> PictureSearch::advanceTo(const std::vector<std::uint32_t>& picture,
                                             long maxValues) {
    for (long tried = 0;; ++tried) {
        // Compares before painting, so the current page can match with nothing painted: maxValues
        // 2 compares up to three pages and paints two values. After a failure the replay stays
        // where it stopped.
        if (matches(picture))
            return values_;
        if (tried == maxValues)
            return std::nullopt;
        paintNext();
    }
}

} // namespace e2e
