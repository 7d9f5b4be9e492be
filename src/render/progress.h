// digitloom-render's progress line on stderr. It appears once a render has
// run for a second. On a terminal it is rewritten in place ten times a
// second and ended when the render ends; elsewhere a new line is written
// each second.
#pragma once

#include <chrono>
#include <cstdint>

namespace digitloom {

struct Progress {
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    Clock::time_point shown{}; // when the line was last written
    bool terminal = false;     // stderr is a terminal
    bool anyShown = false;
    std::int64_t lastFrame = 0;  // the frame the render ends on
    std::int64_t images = 0;     // images in all; 0 for a still
    std::int64_t imagesDone = 0; // images written so far
};

// A progress line for stderr as it stands.
Progress startProgress(std::int64_t lastFrame, std::int64_t images);

// Shows that the render has reached `frame`, when it is time to. With
// `last`, a line already on the terminal is brought up to date and ended.
void showProgress(Progress& p, std::int64_t frame, bool last = false);

} // namespace digitloom
