// digitloom-render: the picture of any moment of digitloom, with no window.
// It runs the same pattern code as the animation, unpaced, and writes the page
// as an indexed PNG, or a run of pages as an animated GIF, a folder of PNGs or
// a video. See --help.
#include "pattern/pattern.h"
#include "render/gif_clip.h"
#include "render/options.h"
#include "render/output.h"
#include "render/png_image.h"
#include "render/progress.h"
#include "render/sequence.h"
#include "render/stop_signal.h"
#include "render/video_clip.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace digitloom;

constexpr const char* kProgram = "digitloom-render";

struct Render {
    PatternRun run;
    Progress progress;
};

// Paints on to frame `frame`, which takes a fraction of a second however far
// it lies (runTo paints at most 16,000 frames). False when a stop signal has
// come.
bool paintUpTo(Render& r, std::int64_t frame) {
    if (stopRequested())
        return false;
    runTo(r.run, frame);
    showProgress(r.progress, r.run.frames);
    return !stopRequested();
}

// Encodes the page into out and puts the file in place.
Fault finishPng(PendingFile& out, const Page& page, int scale) {
    std::vector<std::uint8_t> png;
    if (Fault fault = encodePng(page, scale, png))
        return fault;
    writePending(out, png.data(), png.size());
    return commitPending(out);
}

// On a stop signal each render returns no fault; main raises the signal.
Fault renderPng(const RenderRequest& request) {
    PendingFile out;
    if (Fault fault = openPending(out, request.path, request.noClobber))
        return fault;
    Render r{.run = {}, .progress = startProgress(request.progress, 0, request.frame, 0)};
    const bool painted = paintUpTo(r, request.frame);
    showProgress(r.progress, r.run.frames, true);
    return painted ? finishPng(out, *r.run.page, request.scale) : Fault();
}

std::int64_t imagesOf(const RenderRequest& request) {
    return (request.to - request.from) / request.every + 1;
}

// A clip: an image for each of the frames from, from + every, ... up to to,
// given to add(page) in turn; close() then ends the encoding.
template <class Add, class Close>
Fault renderClip(const RenderRequest& request, PendingFile& out, Fault opened, Add add,
                 Close close) {
    Render r{.run = {},
             .progress =
                 startProgress(request.progress, request.from, request.to, imagesOf(request))};
    Fault fault = std::move(opened);
    // The step past the last image lies at most 10^15 past it: no overflow.
    for (std::int64_t frame = request.from; !fault && frame <= request.to; frame += request.every) {
        if (!paintUpTo(r, frame)) {
            showProgress(r.progress, r.run.frames, true);
            return {};
        }
        fault = add(*r.run.page);
        ++r.progress.imagesDone;
        showProgress(r.progress, r.run.frames);
    }
    // Video encoders hold back up to a second of pictures, encoded only now.
    // After a fault the clip's destructor lets the encoder go instead.
    if (!fault)
        fault = close();
    showProgress(r.progress, r.run.frames, true);
    // A failed write also fails the encoder's call; the commit then reports
    // the write's own error, which says more.
    if (fault && out.writeError == 0)
        return fault;
    return commitPending(out);
}

// The colours the clip's images will show, for the GIF's one colour table:
// the pattern is painted through the clip twice, which costs little beside
// the encoding.
ShownColours coloursOfClip(const RenderRequest& request) {
    ShownColours shown;
    PatternRun run;
    for (std::int64_t frame = request.from; frame <= request.to && !stopRequested();
         frame += request.every) {
        runTo(run, frame);
        addShownColours(shown, *run.page);
    }
    return shown;
}

Fault renderGif(const RenderRequest& request) {
    PendingFile out;
    if (Fault fault = openPending(out, request.path, request.noClobber))
        return fault;
    GifClip clip;
    Fault opened = openGifClip(clip, out, gifDelayCentiseconds(request.every), request.scale,
                               coloursOfClip(request));
    return renderClip(
        request, out, std::move(opened), [&](const Page& page) { return addGifImage(clip, page); },
        [&] { return closeGifClip(clip); });
}

Fault renderVideo(const RenderRequest& request) {
    PendingFile out;
    if (Fault fault = openPending(out, request.path, request.noClobber))
        return fault;
    VideoClip clip;
    Fault opened = openVideoClip(clip, out, request.format, request.scale);
    return renderClip(
        request, out, std::move(opened),
        [&](const Page& page) { return addVideoFrame(clip, page); },
        [&] { return closeVideoClip(clip); });
}

// One PNG per image, each written as a still is.
Fault renderSequence(const RenderRequest& request) {
    const std::int64_t images = imagesOf(request);
    if (Fault fault =
            prepareSequenceFolder(request.path, images, request.clearSequence, request.noClobber))
        return fault;
    Render r{.run = {},
             .progress = startProgress(request.progress, request.from, request.to, images)};
    for (std::int64_t frame = request.from; frame <= request.to; frame += request.every) {
        if (!paintUpTo(r, frame))
            break;
        PendingFile out;
        const std::string path = request.path + "/" + sequenceName(r.progress.imagesDone, images);
        if (Fault fault = openPending(out, path, request.noClobber))
            return fault;
        if (Fault fault = finishPng(out, *r.run.page, request.scale))
            return fault;
        ++r.progress.imagesDone;
        showProgress(r.progress, r.run.frames);
    }
    showProgress(r.progress, r.run.frames, true);
    return {};
}

Fault render(const RenderRequest& request) {
    if (request.sequence)
        return renderSequence(request);
    switch (request.format) {
    case FileFormat::Png:
        return renderPng(request);
    case FileFormat::Gif:
        return renderGif(request);
    case FileFormat::WebM:
    case FileFormat::Mp4:
        return renderVideo(request);
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    const ParseResult parsed =
        parseArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (parsed.outcome != CommandOutcome::Run)
        return answerCommandLine(kProgram, parsed.outcome, parsed.error, helpText(), versionText());
    installStopSignals();
    // Failures are reported in a line of our own; FFmpeg's chatter (the
    // encoders' settings and statistics) would only bury it.
    av_log_set_level(AV_LOG_QUIET);
    const Fault fault = render(parsed.request);
    if (fault)
        std::fprintf(stderr, "%s: %s\n", kProgram, fault.message.c_str());
    raiseStopSignal();
    return fault ? 1 : 0;
}
