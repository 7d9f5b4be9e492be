// Moments of the animation as digitloom-render's command line writes them:
// a frame number, or a time with a unit or colons, turned into a frame by
// the one rule that the still and the web page use (timing/frames.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace digitloom {

// The frame `text` names:
// - a bare whole number is a frame (or seconds, when bareIsSeconds);
// - "2.5s" is seconds and "250ms" milliseconds, decimal numbers 0 or more;
// - "1:30" is minutes and seconds, "01:02:03.5" hours, minutes and seconds,
//   each field after the first below 60.
// False when the text is none of these or the frame lies past kLastFrame.
bool frameOfMoment(std::string_view text, bool bareIsSeconds, std::int64_t& frame);

} // namespace digitloom
