/*
 * Turns the command line into a RenderRequest in two passes, and holds the help and version texts.
 * First take stores each option's value in Given, refusing values that are unfit by themselves;
 * then combine looks at them together, picks the format and fills in the request for a still, a
 * clip or a sequence. Rules that span options wait for the second pass where they can, so the
 * order of the arguments seldom matters. Faults leave as plain messages through parseArguments.
 */
#include "render/options.h"

#include "render/fault.h"
#include "render/formats.h"
#include "render/moments.h"
#include "version.h"

#include <algorithm>
#include <optional>

namespace digitloom {
namespace {

// Each option's id is its place in kOptions.
enum OptionId {
    Output,
    Format,
    Frame,
    At,
    From,
    To,
    Every,
    Scale,
    Png,
    Gif,
    Video,
    Sequence,
    Force,
    NoClobber,
    Quiet,
    ShowProgress,
    Help,
    Version
};

// The numbers inside these texts, such as 1 to 8 for --scale and the default step of 4 for a GIF,
// are typed by hand, so they have to be changed together with kMaxScale and kVideoEvery.
constexpr OptionSpec kOptions[] = {
    {Output, "output", 'o', "FILE",
     "write to FILE in the format its extension names (Formats, below); '-' is standard "
     "output"},
    {Format, "format", 'f', "FORMAT",
     "the format by its name (Formats, below), whatever FILE's name: how '-' takes any "
     "format"},
    {Frame, "frame", 0, "N", "for a still, the picture once N frames have been painted"},
    {At, "at", 0, "TIME", "for a still, the picture at TIME: --at 12.5 is frame 2500"},
    {From, "from", 0, "F", "for a clip, the frame or time of its first image"},
    {To, "to", 0, "G", "for a clip, its last: images are taken at F, F+K, ... up to G"},
    {Every, "every", 0, "K",
     "for a GIF or a sequence, an image every K frames (default: 4 for a GIF, which then plays "
     "in real time; 1 for a sequence)"},
    {Scale, "scale", 0, "S",
     "scale the picture up S times, 1 to 8, each pixel a block: --scale 3 makes 2400 x 1800"},
    {Png, "png", 0, "FILE", "as --output FILE --format png"},
    {Gif, "gif", 0, "FILE", "as --output FILE --format gif"},
    {Video, "video", 0, "FILE", "as --output FILE, for a name that ends in a video's extension"},
    {Sequence, "sequence", 0, "FOLDER",
     "write a PNG for each image into FOLDER (made if missing), named digitloom-000000.png, "
     "digitloom-000001.png, ... for video editors"},
    {Force, "force", 0, nullptr,
     "first remove the numbered images in FOLDER that this run would not replace"},
    {NoClobber, "no-clobber", 'n', nullptr, "never replace an existing file"},
    {Quiet, "quiet", 'q', nullptr, "print nothing but errors"},
    {ShowProgress, "progress", 0, nullptr,
     "show progress even when standard error is not a terminal, a line a second"},
    {Help, "help", 'h', nullptr, "display this help and exit"},
    {Version, "version", 'V', nullptr, "output version information and exit"},
};
// nameOf indexes the table by id, so an entry out of its place would put the wrong option's name
// into messages. This stops the build instead.
static_assert([] {
    for (int i = 0; i < int(std::size(kOptions)); ++i)
        if (kOptions[i].id != i)
            return false;
    return true;
}());

// What the arguments said, before the combination is checked.
struct Given {
    // Optional because 0 is a real value here: `--from 0` has to be told apart from no --from at
    // all, and a missing --every gets a default that depends on the format.
    std::optional<std::int64_t> frame, from, to, every, scale;
    std::optional<FileFormat> format;
    // -1 means none was given; 0 would not do, as it is Output's own id.
    int outputOption = -1; // Output, Png, Gif, Video or Sequence, whichever named the path
    std::string path;
    // Kept so that a message can name the option the user typed, since --frame and --at both end
    // up in `frame`.
    int frameOption = -1; // Frame or At, whichever set frame
    ProgressMode progress = ProgressMode::Auto;
    bool force = false, noClobber = false;
};

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// The id must be a real one: outputOption and frameOption start at -1, so callers check that the
// option was given before asking for its name.
std::string nameOf(int id) {
    return std::string("--") + kOptions[id].name;
}

// Stores a moment, a scale or a step; a fault when the value is unfit.
Fault takeNumber(Given& given, int id, const std::string& value) {
    std::int64_t n = 0;
    if (id == Frame || id == At || id == From || id == To) {
        // Only --at reads a bare number as seconds: `--at 12` is frame 2400, `--frame 12` is frame
        // 12. With a unit the two agree, so `--frame 12s` is frame 2400 as well.
        if (!frameOfMoment(value, id == At, n))
            return Fault(nameOf(id) + ": " + quoted(value) + " is not a frame from 0 to " +
                         std::to_string(kLastFrame) + " or a time (12.5s, 250ms, 1:30, 01:02:03.5" +
                         (id == At ? ", or 12.5 seconds)" : ")"));
        if (id == Frame || id == At) {
            // Only a mix of the two is refused; the same option given again replaces the earlier
            // moment.
            if (given.frameOption >= 0 && given.frameOption != id)
                return Fault("--frame and --at cannot both be given");
            given.frameOption = id;
        }
        (id == From ? given.from : id == To ? given.to : given.frame) = n;
        return {};
    }
    if (!parseWholeNumber(value, kLastFrame, n))
        return Fault(nameOf(id) + ": " + quoted(value) + " is not a whole number");
    // combine later narrows the scale to int, which relies on this range.
    if (id == Scale && (n < 1 || n > kMaxScale))
        return Fault("--scale must be a whole number from 1 to " + std::to_string(kMaxScale));
    if (id == Every && n < 1)
        return Fault("--every must be 1 or more");
    (id == Scale ? given.scale : given.every) = n;
    return {};
}

// Stores one option's value; a fault when the value is unfit.
Fault take(Given& given, int id, const std::string& value) {
    switch (id) {
    case Output:
    case Png:
    case Gif:
    case Video:
    case Sequence:
        // A second output option is refused even when it repeats the first, so a run has a single
        // path and a single option that named it.
        if (given.outputOption >= 0)
            return Fault("give one of --output, --png, --gif, --video and --sequence");
        if (value.empty())
            return Fault(nameOf(id) + (id == Sequence ? " needs a folder" : " needs a file name"));
        given.outputOption = id;
        given.path = value;
        return {};
    case Format:
        given.format = formatNamed(value);
        if (!given.format)
            return Fault("--format: " + quoted(value) + " is not " +
                         formatList(FormatList::All, ""));
        return {};
    case Force:
    case NoClobber:
        (id == Force ? given.force : given.noClobber) = true;
        return {};
    case Quiet:
    case ShowProgress: // the later of the two wins
        given.progress = id == Quiet ? ProgressMode::Quiet : ProgressMode::Lines;
        return {};
    // What arrives here must be a moment, --scale or --every. takeNumber stores any other id as
    // the step, so a new option needs a case of its own above, or a branch there.
    default:
        return takeNumber(given, id, value);
    }
}

// The format to write: --format's, else the one the option names, else the
// extension's. --png, --gif and --video refuse a name whose extension names
// another format; --output takes --format over the extension.
Fault chooseFormat(const Given& given, FileFormat& format) {
    // combine calls this only once an output option other than --sequence is known. A path of '-'
    // has no extension, so `--output -` needs --format, while `--gif -` already says enough.
    const std::optional<FileFormat> extension = formatOfExtension(given.path);
    const int id = given.outputOption;
    const std::string what = nameOf(id) + ": " + quoted(given.path);
    if (given.format)
        format = *given.format;
    else if (id == Png || id == Gif)
        format = id == Png ? FileFormat::Png : FileFormat::Gif;
    else if (extension)
        format = *extension;
    else if (id == Video)
        return Fault(what + " does not end in " + formatList(FormatList::VideosWithCodecs, ".") +
                     ": give --format");
    else
        return Fault(what + " does not end in " + formatList(FormatList::All, ".") +
                     ": give --format");
    // Reached with an explicit --format too, which was taken first above: `--png a.png --format
    // gif` stops here.
    if ((id == Png && format != FileFormat::Png) || (id == Gif && format != FileFormat::Gif) ||
        (id == Video && !isVideo(format)))
        return Fault(nameOf(id) + " and --format " + formatName(format) + " disagree");
    // `--png clip.gif` is refused here, but `--output clip.gif --format png` is let through and
    // writes a PNG under that name.
    if (id != Output && extension && *extension != format)
        return Fault(what + ": the extension says " + formatDescription(*extension) + ", not " +
                     formatDescription(format));
    return {};
}

// Checks that the clip's bounds and step go with its format.
Fault combineClip(const Given& given, RenderRequest& request, const std::string& option) {
    // The step below depends on request.format, so it has to be set before this is called. A
    // sequence leaves it as RenderRequest starts out, and that default must be neither a GIF,
    // which would change the default step, nor a video, which would refuse --every.
    if (given.frame)
        return Fault(nameOf(given.frameOption) + " goes with a still; " + option +
                     " takes --from and --to");
    if (!given.from || !given.to)
        return Fault(option + " needs --from F and --to G");
    // Equal bounds pass: they make a clip of one image.
    if (*given.to < *given.from)
        return Fault("--to (" + std::to_string(*given.to) + ") is before --from (" +
                     std::to_string(*given.from) + ")");
    request.from = *given.from;
    request.to = *given.to;
    if (isVideo(request.format)) {
        // 50 pictures a second, each 4 frames on: a video is real time.
        if (given.every)
            return Fault("--every goes with a GIF or a sequence: a video takes every " +
                         std::to_string(kVideoEvery) + "th frame, " +
                         std::to_string(kVideoFramesPerSecond) + " a second");
        request.every = kVideoEvery;
        return {};
    }
    // A GIF plays in real time by default: 4 frames of 5 ms are its shortest
    // delay, 20 ms. A sequence takes every frame.
    request.every = given.every.value_or(request.format == FileFormat::Gif ? kVideoEvery : 1);
    return {};
}

// Checks that the options given make one still, GIF, sequence or video.
Fault combine(const Given& given, RenderRequest& request) {
    // Comes first because the checks below use outputOption as an id, and -1 has no entry in
    // kOptions.
    if (given.outputOption < 0)
        return Fault("nothing to write: give --output FILE or --sequence FOLDER (see --help)");
    request.path = given.path;
    request.scale = static_cast<int>(given.scale.value_or(1));
    request.progress = given.progress;
    request.noClobber = given.noClobber;
    request.clearSequence = given.force;
    // Checked before the paths divide, so that --force with a still, a GIF or a video is an error
    // rather than silently ignored.
    if (given.force && given.outputOption != Sequence)
        return Fault("--force goes with --sequence");
    FileFormat format = FileFormat::Png;
    if (given.outputOption == Sequence) {
        // `--format png` is accepted with --sequence, as it only repeats what a sequence is.
        if (given.format && *given.format != FileFormat::Png)
            return Fault("a sequence is of PNGs, not --format " +
                         std::string(formatName(*given.format)));
        request.sequence = true;
        return combineClip(given, request, "--sequence");
    }
    if (Fault fault = chooseFormat(given, format))
        return fault;
    const std::string option = nameOf(given.outputOption);
    // The format alone decides between a still and a clip: a PNG outside a sequence is a still and
    // takes one moment, while the other formats need both bounds.
    if (format == FileFormat::Png) {
        // These would have no effect on a still, so they are refused rather than dropped.
        if (given.from || given.to || given.every)
            return Fault("--from, --to and --every go with a clip, not a PNG");
        if (!given.frame)
            return Fault(option + " needs --frame N or --at TIME for a PNG");
        request.frame = *given.frame;
        return {};
    }
    // Must come before combineClip, which reads it to choose the step.
    request.format = format;
    return combineClip(given, request, option);
}

} // namespace

// Both callbacks share `given` by reference: the first fills it one option at a time and leaves
// the request alone, and the second writes the request from the whole of it.
ParseResult parseArguments(const std::vector<std::string>& args) {
    Given given;
    return interpretCommandLine<RenderRequest>(
        readCommandLine(args, kOptions, Dashes::Two), Help, Version,
        [&](RenderRequest&, const OptionUse& use) {
            return take(given, use.id, use.value).message;
        },
        [&](RenderRequest& request) { return combine(given, request).message; });
}

// With 5 ms frames there are 2 to a centisecond. A step of 4 gives 2 exactly; 5 is 2 and a half,
// which stays at the even 2; 7 is 3 and a half, which goes up to 4.
int gifDelayCentiseconds(std::int64_t every) {
    // every frames last every x kFrameMilliseconds ms, every / kPerCentisecond
    // centiseconds; a remainder of half a centisecond exactly lands on a
    // half, rounded to the even one.
    constexpr int kPerCentisecond = 10 / kFrameMilliseconds;
    // The division above drops any remainder: frames of 3 ms would give 3 to a centisecond, which
    // is only 9 ms, and every delay would be off.
    static_assert(kPerCentisecond * kFrameMilliseconds == 10,
                  "a whole number of frames to a centisecond");
    std::int64_t cs = every / kPerCentisecond;
    const std::int64_t rest = every % kPerCentisecond;
    if (2 * rest > kPerCentisecond || (2 * rest == kPerCentisecond && cs % 2 == 1))
        ++cs;
    // The upper limit is the largest value the GIF delay's 16-bit field holds, and clamping before
    // the cast keeps a huge step from overflowing int. The lower one applies to short steps: 1
    // frame comes out as 0 above and is raised to 2.
    return static_cast<int>(std::clamp<std::int64_t>(cs, 2, 65535));
}

std::string helpText() {
    // The raw strings print with their line breaks as they stand, so the wrapping here is what the
    // user sees. The option list, the format lists, the frame rate, the last frame and the video
    // step are put in from their tables and constants and follow them; the rest, such as the 20 ms
    // minimum, has to be kept in step by hand.
    return R"(Usage: digitloom-render [OPTION]... --frame N|--at TIME -o FILE.png
  or:  digitloom-render [OPTION]... --from F --to G -o FILE.gif|.webm|.mp4
  or:  digitloom-render [OPTION]... --from F --to G --sequence FOLDER
Render digitloom's picture at any moment, with no window: a still as an
indexed PNG, or a clip as an animated GIF, a video or a folder of PNGs. The
animation is the same on every run, and any frame takes well under a second.

)" + optionsHelp(kOptions, Dashes::Two) +
           "\nFormats (FILE's extension in any case, or --format): " +
           formatList(FormatList::All, "") + ".\nA still is a png, a clip a gif or a video: " +
           formatList(FormatList::VideosWithCodecs, "") + ".\nFrames come " +
           std::to_string(kFramesPerSecond) +
           R"( a second. A frame or a time is a whole number of frames, or
seconds with a unit (12.5s, 250ms) or colons (1:30, 01:02:03.5), rounded to
the nearest frame, a half to the even one; for --at a bare number is seconds.
Frame 0 is the cleared page; the last is )" +
           std::to_string(kLastFrame) + ".\nA GIF shows each image for K x " +
           std::to_string(kFrameMilliseconds) + R"( ms in 10 ms steps, at least 20 ms. A
video has an image every )" +
           std::to_string(kVideoEvery) + " frames, " + std::to_string(kVideoFramesPerSecond) +
           R"( a second: WebM is VP9 with full colour,
MP4 is H.264 with colour at half resolution, so scaled by an even factor, at
least 2, and it needs a file it can seek in, not a pipe.
FILE is written under a temporary name beside it and put in place whole,
keeping its mode; a link is followed, a device or FIFO written straight
through. Progress shows on a terminal once a render takes over a second.

Exit status: 0 when the output was written, 1 when it could not be (or would
have replaced a file under --no-clobber), 2 on bad arguments.
)";
}

std::string versionText() {
    return std::string("digitloom-render (digitloom) ") + kVersion +
           "\nCopyright (C) 2026 The digitloom authors.\n"
           "License MIT: <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace digitloom
