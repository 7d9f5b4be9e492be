// Finds where in its run the program was when its window was read back: the
// pattern is replayed in memory, value by value, until the page shown through
// its palette equals the picture taken from the X server.
#pragma once

#include "pattern/pattern.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace e2e {

// A pixel of a picture to search for that any colour matches.
inline constexpr std::uint32_t kAnyColour = 0xFF000000;

class PictureSearch {
  public:
    // keptBits: the bits of 0xRRGGBB that the window's visual keeps
    // (0xF8FCF8 for 5, 6 and 5 bits of red, green and blue).
    explicit PictureSearch(std::uint32_t keptBits = 0xFFFFFF);
    // The same, replaying from the page once startFrame whole frames are
    // painted, for a run that opened there.
    PictureSearch(std::uint32_t keptBits, std::int64_t startFrame);
    PictureSearch(const PictureSearch& other);
    PictureSearch& operator=(const PictureSearch& other);

    // Replays values until the in-memory page equals picture (0xRRGGBB per
    // pixel, 800 x 600; kAnyColour where a pixel is not known), trying at
    // most maxValues more. Returns the number of values painted since
    // start-up at the first match.
    std::optional<long> advanceTo(const std::vector<std::uint32_t>& picture, long maxValues);

    long valuesPainted() const { return values_; }
    // The page as replayed so far: where advanceTo matched, the page shown.
    const digitloom::Page& page() const { return *page_; }
    long valuesAtStart() const { return startValues_; }

  private:
    void paintNext();
    bool matches(const std::vector<std::uint32_t>& picture);

    std::unique_ptr<digitloom::Page> page_;
    digitloom::PatternState state_;
    bool inFrame_ = false;
    long values_ = 0;
    long startValues_ = 0;
    std::uint32_t keptBits_;
    std::array<digitloom::ColourWord, 256> shownPalette_{}; // the palette shown_ was made for
    std::array<std::uint32_t, 256> shown_{};                // palette index -> 0xRRGGBB
    std::vector<std::size_t> samples_;                      // pixels compared before the whole page
};

} // namespace e2e
