// digitloom-render's progress on stderr, from the first frame of the render
// to its last. It appears once a render has run for a second:
// - on a terminal, one line rewritten in place ten times a second and ended
//   when the render ends; with ANSI's erase-line escape, or with spaces over
//   what a longer line left where TERM is "dumb" or unset;
// - elsewhere nothing, unless asked for lines: then one a second;
// - nothing at all when asked for quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace digitloom {

// What the command line asked for.
enum class ProgressMode {
    Auto,  // on a terminal only
    Lines, // also where stderr is not a terminal
    Quiet, // never
};

// How the progress is shown.
enum class ProgressStyle {
    None,
    InPlace,      // rewritten with "\r" and ESC [ K
    InPlacePlain, // rewritten with "\r", and spaces over the rest
    Lines,        // a line each time
};

// The style for a mode, where stderr is or is not a terminal and TERM is as
// given (empty: unset).
ProgressStyle progressStyle(ProgressMode mode, bool terminal, const std::string& term);

struct Progress {
    using Clock = std::chrono::steady_clock;
    ProgressStyle style = ProgressStyle::None;
    Clock::time_point start = Clock::now();
    Clock::time_point shown{}; // when the line was last written
    bool anyShown = false;
    std::size_t width = 0;       // of the line last written in place
    std::int64_t firstFrame = 0; // the frame the render starts from
    std::int64_t lastFrame = 0;  // the frame it ends on
    std::int64_t images = 0;     // images in all; 0 for a still
    std::int64_t imagesDone = 0; // images written so far
};

// The progress of a render from firstFrame to lastFrame, shown on stderr as
// mode asks.
Progress startProgress(ProgressMode mode, std::int64_t firstFrame, std::int64_t lastFrame,
                       std::int64_t images);

// The line for a render that has reached `frame`, `now`.
std::string progressLine(const Progress& p, std::int64_t frame, Progress::Clock::time_point now);

// Shows that the render has reached `frame`, when it is time to. With
// `last`, a line already rewritten in place is brought up to date and ended.
void showProgress(Progress& p, std::int64_t frame, bool last = false);

} // namespace digitloom
