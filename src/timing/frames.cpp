#include "timing/frames.h"

#include <algorithm>

namespace digitloom {
namespace {

bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A frame is 10000 / kFramesPerSecond ten-thousandths of a second, a whole
// number, so only the first four decimals of the seconds can put the frame on
// an exact half (at 200 a second, x.xxx5 x 200 ends in .5); any later
// non-zero digit moves it past the half.
constexpr int kTenThousandthsPerFrame = 10000 / kFramesPerSecond;
static_assert(10000 % kFramesPerSecond == 0 && kTenThousandthsPerFrame % 2 == 0);

} // namespace

bool parseWholeNumber(std::string_view text, std::int64_t max, std::int64_t& value) {
    if (text.empty() || !allDigits(text))
        return false;
    std::int64_t n = 0;
    for (char c : text) {
        const int digit = c - '0';
        // n x 10 + digit <= max, asked without overflowing.
        if (n > max / 10 || n * 10 > max - digit)
            return false;
        n = n * 10 + digit;
    }
    value = n;
    return true;
}

bool frameAtSeconds(std::string_view text, std::int64_t& frame) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view decimals =
        dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (!allDigits(whole) || !allDigits(decimals) || (whole.empty() && decimals.empty()))
        return false;
    std::int64_t seconds = 0;
    if (!whole.empty() && !parseWholeNumber(whole, kLastFrame / kFramesPerSecond, seconds))
        return false;
    int tenThousandths = 0; // the first four decimals, 0-9999
    bool beyond = false;    // a non-zero digit after the fourth decimal
    const int placeValue[4] = {1000, 100, 10, 1};
    for (std::size_t place = 0; place < decimals.size(); ++place) {
        if (place < 4)
            tenThousandths += (decimals[place] - '0') * placeValue[place];
        else if (decimals[place] != '0')
            beyond = true;
    }
    std::int64_t frames = seconds * kFramesPerSecond + tenThousandths / kTenThousandthsPerFrame;
    const int rest = tenThousandths % kTenThousandthsPerFrame;
    constexpr int kHalf = kTenThousandthsPerFrame / 2;
    if (rest > kHalf || (rest == kHalf && (beyond || frames % 2 == 1)))
        ++frames;
    if (frames > kLastFrame)
        return false;
    frame = frames;
    return true;
}

} // namespace digitloom
