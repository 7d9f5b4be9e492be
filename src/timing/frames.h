// The animation's clock in frames: the grid every front-end paces on or
// counts in, the last frame any of them names, and the readings of frame
// counts and times that their command lines and queries share.
#pragma once

#include <cstdint>
#include <string_view>

namespace digitloom {

// Frames are painted on a 5 ms grid: 200 a second.
inline constexpr int kFrameMilliseconds = 5;
inline constexpr int kFramesPerSecond = 1000 / kFrameMilliseconds;

// The last frame anything names: 10^15 frames, some 158,000 years in.
inline constexpr std::int64_t kLastFrame = 1'000'000'000'000'000;

// The still that stands for the animation where it does not move: ten
// seconds in, when the lattice has filled out. The icon is cut from it, and
// the web page shows it as its preview, without JavaScript and when less
// motion is asked for.
inline constexpr std::int64_t kStillFrame = 10 * kFramesPerSecond;

// A whole number 0 ... max (max >= 0) written in decimal digits only: no
// sign, no blanks, no exponent. False, leaving value alone, for anything else.
bool parseWholeNumber(std::string_view text, std::int64_t max, std::int64_t& value);

// The frame at `text` seconds, a decimal number 0 or more ("12.5", ".25"):
// seconds x kFramesPerSecond rounded to the nearest frame, a half frame to
// the even one. Worked in exact decimal, so "0.0025" is exactly half a frame.
// False when the text is not such a number or the frame lies past kLastFrame.
bool frameAtSeconds(std::string_view text, std::int64_t& frame);

} // namespace digitloom
