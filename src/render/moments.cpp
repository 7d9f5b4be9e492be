/*
 * Turns a written moment into a frame. Bare digits are read as a frame directly; other forms are
 * first rewritten as decimal text in seconds, so that frameAtSeconds does the rounding and no
 * precision is lost on the way. Both helpers return empty text for what they refuse.
 */
#include "render/moments.h"

#include "timing/frames.h"

#include <algorithm>
#include <string>
#include <vector>

namespace digitloom {
namespace {

bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Milliseconds as seconds, exactly: the decimal point moved three places.
std::string millisecondsAsSeconds(std::string_view ms) {
    const std::size_t dot = std::min(ms.find('.'), ms.size());
    std::string whole(ms.substr(0, dot));
    std::string fraction(dot < ms.size() ? ms.substr(dot + 1) : std::string_view());
    if (whole.empty() || !allDigits(whole) || !allDigits(fraction))
        return {}; // frameAtSeconds refuses it
    // Three zeros ensure there are digits on both sides of the moved point: "250" becomes
    // "000.250" and "1500.5" becomes "0001.5005".
    whole.insert(0, 3, '0');
    return whole.substr(0, whole.size() - 3) + "." + whole.substr(whole.size() - 3) + fraction;
}

// "H:MM:SS.s" or "M:SS.s" as seconds, exactly; empty when malformed.
std::string clockAsSeconds(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (fields.size() > 3)
        return {};
    const std::string_view last = fields.back();
    const std::size_t dot = std::min(last.find('.'), last.size());
    fields.back() = last.substr(0, dot);
    // The seconds within a day of frames fit easily; the first field is
    // bounded so that the sum stays far from overflowing.
    constexpr std::int64_t kMaxSeconds = kLastFrame / kFramesPerSecond;
    std::int64_t seconds = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::int64_t n = 0;
        if (fields[i].empty() || !parseWholeNumber(fields[i], kMaxSeconds, n) ||
            (i > 0 && (n >= 60 || fields[i].size() != 2)))
            return {};
        // "01:02:03.5" runs 1, 62, 3723 and, with its fraction put back, returns "3723.5".
        seconds = seconds * 60 + n;
        if (seconds > kMaxSeconds)
            return {};
    }
    return std::to_string(seconds) + std::string(last.substr(dot));
}

} // namespace

bool frameOfMoment(std::string_view text, bool bareIsSeconds, std::int64_t& frame) {
    if (!text.empty() && allDigits(text) && !bareIsSeconds)
        return parseWholeNumber(text, kLastFrame, frame);
    // The order matters: "250ms" also ends in "s", so "ms" is tried first. A bare "12.5" without
    // bareIsSeconds leaves this empty and is refused.
    std::string seconds;
    if (text.find(':') != std::string_view::npos)
        seconds = clockAsSeconds(text);
    else if (text.ends_with("ms"))
        seconds = millisecondsAsSeconds(text.substr(0, text.size() - 2));
    else if (text.ends_with("s"))
        seconds = text.substr(0, text.size() - 1);
    else if (bareIsSeconds)
        seconds = text;
    return !seconds.empty() && frameAtSeconds(seconds, frame);
}

} // namespace digitloom
