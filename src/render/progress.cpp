#include "render/progress.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace digitloom {

Progress startProgress(std::int64_t lastFrame, std::int64_t images) {
    Progress p;
    p.terminal = isatty(STDERR_FILENO) == 1;
    p.lastFrame = lastFrame;
    p.images = images;
    return p;
}

void showProgress(Progress& p, std::int64_t frame, bool last) {
    const Progress::Clock::time_point now = Progress::Clock::now();
    const auto interval = p.terminal ? std::chrono::milliseconds(100) : std::chrono::seconds(1);
    if (last ? !(p.terminal && p.anyShown)
             : now - p.start < std::chrono::seconds(1) || (p.anyShown && now - p.shown < interval))
        return;
    // Both at most 10^15: the product fits in 64 bits.
    const std::int64_t percent = p.lastFrame > 0 ? 100 * frame / p.lastFrame : 100;
    std::string line = "digitloom-render: frame " + std::to_string(frame) + " of " +
                       std::to_string(p.lastFrame) + " (" + std::to_string(percent) + "%)";
    if (p.images > 0) {
        line += ", image " + std::to_string(p.imagesDone) + " of " + std::to_string(p.images);
        // From the images so far, which cost about the same each.
        if (p.imagesDone > 0 && p.imagesDone < p.images) {
            const double spent = std::chrono::duration<double>(now - p.start).count();
            const double left = spent * double(p.images - p.imagesDone) / double(p.imagesDone);
            line += ", about " + std::to_string(std::llround(std::ceil(left))) + " s left";
        }
    }
    // On a terminal: back to the line's start, then clear what a longer line left.
    std::fputs(p.terminal ? ("\r" + line + "\033[K").c_str() : (line + "\n").c_str(), stderr);
    if (last)
        std::fputc('\n', stderr);
    std::fflush(stderr);
    p.shown = now;
    p.anyShown = true;
}

} // namespace digitloom
