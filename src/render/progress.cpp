/*
 * Decides whether, how and when a render's progress reaches stderr. startProgress picks the style
 * and starts the clock; the render then calls showProgress as it advances, which drops calls that
 * come too soon and has progressLine build the text. The caller keeps imagesDone current, while
 * showProgress records its last write in the same Progress.
 */
#include "render/progress.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace digitloom {

ProgressStyle progressStyle(ProgressMode mode, bool terminal, const std::string& term) {
    if (mode == ProgressMode::Quiet || (mode == ProgressMode::Auto && !terminal))
        return ProgressStyle::None;
    // Without a terminal only Lines mode gets this far; on one, it is rewritten in place as Auto
    // is.
    if (!terminal)
        return ProgressStyle::Lines;
    return term.empty() || term == "dumb" ? ProgressStyle::InPlacePlain : ProgressStyle::InPlace;
}

Progress startProgress(ProgressMode mode, std::int64_t firstFrame, std::int64_t lastFrame,
                       std::int64_t images) {
    const char* term = std::getenv("TERM");
    Progress p;
    p.style = progressStyle(mode, isatty(STDERR_FILENO) == 1, term ? term : "");
    p.firstFrame = firstFrame;
    p.lastFrame = lastFrame;
    p.images = images;
    return p;
}

std::string progressLine(const Progress& p, std::int64_t frame, Progress::Clock::time_point now) {
    // Both spans at most 10^15: the product fits in 64 bits.
    const std::int64_t span = p.lastFrame - p.firstFrame;
    const std::int64_t percent = span > 0 ? 100 * (frame - p.firstFrame) / span : 100;
    std::string line = "digitloom-render: frame " + std::to_string(frame) + " of " +
                       std::to_string(p.lastFrame) + " (" + std::to_string(percent) + "%)";
    if (p.images > 0) {
        line += ", image " + std::to_string(p.imagesDone) + " of " + std::to_string(p.images);
        // From the images so far, which cost about the same each.
        if (p.imagesDone > 0 && p.imagesDone < p.images) {
            const double spent = std::chrono::duration<double>(now - p.start).count();
            // 3 of 12 images in 2 s leave 2 * 9 / 3 = 6 s; fractions are rounded up below.
            const double left = spent * double(p.images - p.imagesDone) / double(p.imagesDone);
            line += ", about " + std::to_string(std::llround(std::ceil(left))) + " s left";
        }
    }
    return line;
}

void showProgress(Progress& p, std::int64_t frame, bool last) {
    const Progress::Clock::time_point now = Progress::Clock::now();
    const bool inPlace =
        p.style == ProgressStyle::InPlace || p.style == ProgressStyle::InPlacePlain;
    const auto interval = inPlace ? std::chrono::milliseconds(100) : std::chrono::seconds(1);
    // An ordinary call waits for a second after the start, then for the interval since the last
    // write. A last call skips both waits but writes only when an in-place line is already up, so
    // a short render stays silent.
    if (p.style == ProgressStyle::None || (last ? !(inPlace && p.anyShown)
                                                : now - p.start < std::chrono::seconds(1) ||
                                                      (p.anyShown && now - p.shown < interval)))
        return;
    std::string line = progressLine(p, frame, now);
    if (p.style == ProgressStyle::InPlace) {
        line = "\r" + line + "\033[K"; // back to the line's start, then clear the rest
    } else if (p.style == ProgressStyle::InPlacePlain) {
        // Taken before padding: after a line of 60 characters, one of 57 gets 3 spaces, and 57 is
        // kept for next time.
        const std::size_t width = line.size();
        line = "\r" + line + std::string(p.width > width ? p.width - width : 0, ' ');
        p.width = width;
    } else {
        line += '\n';
    }
    if (last)
        line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    p.shown = now;
    p.anyShown = true;
}

} // namespace digitloom
