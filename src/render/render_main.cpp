// digitloom-render: the picture of any moment of digitloom, with no window.
// It runs the same pattern code as the animation, unpaced, and writes the page
// as an indexed PNG, or a run of pages as an animated GIF, a folder of PNGs or
// a video. See --help.
#include "pattern/pattern.h"
#include "render/gif_clip.h"
#include "render/options.h"
#include "render/output.h"
#include "render/png_image.h"
#include "render/video_clip.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace digitloom;
using Clock = std::chrono::steady_clock;

// The signal that asked us to stop, 0 while none has. Rendering stops between
// chunks of frames, the temporary file is removed on the way out, and the
// signal is then raised again so that the caller sees how we ended.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStop(int signal) {
    stopSignal = signal;
}

// The progress line on stderr: it appears once a render has run for a
// second. On a terminal it is rewritten in place ten times a second and ended
// when the render ends; elsewhere a new line is written each second.
struct Progress {
    Clock::time_point start = Clock::now();
    Clock::time_point shown{}; // when the line was last written
    bool terminal = isatty(STDERR_FILENO) == 1;
    bool anyShown = false;
    std::int64_t lastFrame = 0;  // the frame the render ends on
    std::int64_t images = 0;     // GIF images in all; 0 for a PNG
    std::int64_t imagesDone = 0; // GIF images written so far
};

// With `last`, a line already on the terminal is brought up to date and ended.
void showProgress(Progress& p, std::int64_t frame, bool last = false) {
    const Clock::time_point now = Clock::now();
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

struct Render {
    PatternRun run;
    Progress progress;
};

// Paints on to frame `frame`, which takes a fraction of a second however far
// it lies (runTo paints at most 16,000 frames). False when a stop signal has
// come.
bool paintUpTo(Render& r, std::int64_t frame) {
    if (stopSignal != 0)
        return false;
    runTo(r.run, frame);
    showProgress(r.progress, r.run.frames);
    return stopSignal == 0;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "digitloom-render: %s\n", message.c_str());
    return 2;
}

// Encodes the page into out and puts the file in place: 0, or the failure's
// status.
int finishPng(PendingFile& out, const Page& page, int scale) {
    const std::vector<std::uint8_t> png = encodePng(page, scale);
    if (png.empty())
        return fail("out of memory while encoding the PNG");
    writePending(out, png.data(), png.size());
    std::string message;
    if (!commitPending(out, message))
        return fail(message);
    return 0;
}

int renderPng(const RenderRequest& request) {
    PendingFile out;
    std::string message;
    if (!openPending(out, request.path, message))
        return fail(message);
    Render r;
    r.progress.lastFrame = request.frame;
    const bool painted = paintUpTo(r, request.frame);
    showProgress(r.progress, r.run.frames, true);
    if (!painted)
        return 0; // main raises the stop signal
    return finishPng(out, *r.run.page, request.scale);
}

// A clip: an image for each of the frames from, from + every, ... up to to,
// given to add(page) in turn; close() then ends the encoding and error()
// says why the encoder failed. 0, or the failure's status.
template <class Add, class Close, class Error>
int renderClip(const RenderRequest& request, PendingFile& out, bool opened, Add add, Close close,
               Error error) {
    Render r;
    r.progress.lastFrame = request.to;
    r.progress.images = (request.to - request.from) / request.every + 1;
    bool ok = opened;
    // The step past the last image lies at most 10^15 past it: no overflow.
    for (std::int64_t frame = request.from; ok && frame <= request.to; frame += request.every) {
        if (!paintUpTo(r, frame)) {
            showProgress(r.progress, r.run.frames, true);
            return 0; // main raises the stop signal
        }
        ok = add(*r.run.page);
        ++r.progress.imagesDone;
        showProgress(r.progress, r.run.frames);
    }
    // Video encoders hold back up to a second of pictures, encoded only now.
    // After a failure the clip's destructor lets the encoder go instead.
    ok = ok && close();
    showProgress(r.progress, r.run.frames, true);
    // A failed write also fails the encoder's call; the commit then reports
    // the write's own error, which says more.
    if (!ok && out.writeError == 0)
        return fail(error());
    std::string message;
    if (!commitPending(out, message))
        return fail(message);
    return 0;
}

int renderGif(const RenderRequest& request) {
    PendingFile out;
    std::string message;
    if (!openPending(out, request.path, message))
        return fail(message);
    GifClip clip;
    const bool opened = openGifClip(clip, out, gifDelayCentiseconds(request.every), request.scale);
    return renderClip(
        request, out, opened, [&](const Page& page) { return addGifImage(clip, page); },
        [&] { return closeGifClip(clip); },
        [&] { return "cannot encode the GIF: " + gifErrorText(clip); });
}

int renderVideo(const RenderRequest& request) {
    PendingFile out;
    std::string message;
    if (!openPending(out, request.path, message))
        return fail(message);
    VideoClip clip;
    const bool opened = openVideoClip(clip, out, request.videoFormat, request.scale);
    return renderClip(
        request, out, opened, [&](const Page& page) { return addVideoFrame(clip, page); },
        [&] { return closeVideoClip(clip); }, [&] { return clip.error; });
}

// One PNG per image, each written as a --png file is.
int renderSequence(const RenderRequest& request) {
    if (mkdir(request.path.c_str(), 0777) != 0 && errno != EEXIST)
        return fail("cannot make the folder '" + request.path + "': " + std::strerror(errno));
    struct stat st;
    if (stat(request.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("'" + request.path + "' is not a folder");
    Render r;
    r.progress.lastFrame = request.to;
    r.progress.images = (request.to - request.from) / request.every + 1;
    for (std::int64_t frame = request.from; frame <= request.to; frame += request.every) {
        if (!paintUpTo(r, frame)) {
            showProgress(r.progress, r.run.frames, true);
            return 0; // main raises the stop signal
        }
        const std::string path =
            request.path + "/" + sequenceName(r.progress.imagesDone, r.progress.images);
        PendingFile out;
        std::string message;
        if (!openPending(out, path, message))
            return fail(message);
        if (const int status = finishPng(out, *r.run.page, request.scale); status != 0)
            return status;
        ++r.progress.imagesDone;
        showProgress(r.progress, r.run.frames);
    }
    showProgress(r.progress, r.run.frames, true);
    return 0;
}

// --help and --version: stdout is the output, so failing to write it is an
// error, as with any other output.
int print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail("cannot write to standard output");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParseResult parsed = parseArguments(args);
    switch (parsed.outcome) {
    case ParseOutcome::Help:
        return print(helpText());
    case ParseOutcome::Version:
        return print(versionText());
    case ParseOutcome::Error:
        return fail(parsed.error);
    case ParseOutcome::Render:
        break;
    }

    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, noteStop);
    // Past a file size limit, a write then fails with EFBIG and is reported,
    // rather than the signal ending us with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // Failures are reported in a line of our own; FFmpeg's chatter (the
    // encoders' settings and statistics) would only bury it.
    av_log_set_level(AV_LOG_QUIET);

    int status = 0;
    switch (parsed.request.output) {
    case RenderOutput::Png:
        status = renderPng(parsed.request);
        break;
    case RenderOutput::Gif:
        status = renderGif(parsed.request);
        break;
    case RenderOutput::Sequence:
        status = renderSequence(parsed.request);
        break;
    case RenderOutput::Video:
        status = renderVideo(parsed.request);
        break;
    }
    if (stopSignal != 0) {
        std::signal(stopSignal, SIG_DFL);
        std::raise(stopSignal);
    }
    return status;
}
