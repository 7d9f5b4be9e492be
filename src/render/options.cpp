#include "render/options.h"

#include "version.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace digitloom {
namespace {

// Each option's id is its place in kOptions.
enum OptionId { Frame, At, Png, Gif, Sequence, Video, From, To, Every, Scale, Help, Version };

constexpr OptionSpec kOptions[] = {
    {Frame, "frame", 0, "N",
     "the picture once N whole frames have been painted; 0 is the cleared page, "
     "1000000000000000 (10^15, some 158,000 years in) the last"},
    {At, "at", 0, "SECONDS",
     "the picture at SECONDS into the animation, at 200 frames a second, rounded to the "
     "nearest frame (a half frame to the even one): --at 12.5 is frame 2500"},
    {Png, "png", 0, "FILE",
     "write the picture to FILE as an indexed PNG whose palette is the one on screen at that "
     "moment"},
    {Gif, "gif", 0, "FILE",
     "write an animated GIF to FILE that loops forever, each image with its own colour table"},
    {Sequence, "sequence", 0, "FOLDER",
     "write a PNG for each image into FOLDER (made if missing), named digitloom-000000.png, "
     "digitloom-000001.png, ... in order, for video editors"},
    {Video, "video", 0, "FILE",
     "write a video to FILE, an image every 4 frames at 50 a second (real time); the extension "
     "chooses the format: .webm is VP9 with full-resolution colour, .mp4 is H.264 with colour "
     "at half resolution, so scaled by an even factor, at least 2 (1600 x 1200). An MP4 needs a "
     "file it can seek in, not a pipe"},
    {From, "from", 0, "F", "the frame of the first image"},
    {To, "to", 0, "G", "its last frame: images are taken at F, F+K, ... up to G"},
    {Every, "every", 0, "K",
     "for a GIF or a sequence, take an image every K frames (default: 4 for a GIF, which then "
     "plays in real time; 1 for a sequence); each GIF image shows for K x 5 ms rounded to 10 ms "
     "steps (a half step to the even one), at least 20 ms"},
    {Scale, "scale", 0, "S",
     "scale the picture up S times, 1 to 8, each pixel an S x S block: --scale 3 makes "
     "2400 x 1800 (4 for an MP4)"},
    {Help, "help", 'h', nullptr, "display this help and exit"},
    {Version, "version", 'V', nullptr, "output version information and exit"},
};
static_assert([] {
    for (int i = 0; i < int(std::size(kOptions)); ++i)
        if (kOptions[i].id != i)
            return false;
    return true;
}());

// What the arguments said, before the combination is checked.
struct Given {
    std::optional<std::int64_t> frame, from, to, every, scale;
    std::optional<std::string> png, gif, sequence, video;
    std::string frameOption; // "--frame" or "--at", whichever set frame
};

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// Stores one option's value; an error message when the value is unfit.
std::string take(Given& given, int id, const std::string& value) {
    const std::string name = std::string("--") + kOptions[id].name;
    if (id == Png || id == Gif || id == Sequence || id == Video) {
        if (value.empty())
            return name + (id == Sequence ? " needs a folder" : " needs a file name");
        VideoFormat format;
        if (id == Video && !videoFormatOf(value, format))
            return "--video: " + quoted(value) +
                   " does not end in .webm (VP9) or .mp4 (H.264), which choose the format";
        (id == Png     ? given.png
         : id == Gif   ? given.gif
         : id == Video ? given.video
                       : given.sequence) = value;
        return {};
    }
    if ((id == Frame || id == At) && !given.frameOption.empty() && given.frameOption != name)
        return "--frame and --at cannot both be given";
    if (id == At) {
        std::int64_t frame = 0;
        if (!frameAtSeconds(value, frame))
            return "--at: " + quoted(value) + " is not a time in seconds from 0 to " +
                   std::to_string(kLastFrame / kFramesPerSecond) +
                   " (a decimal number such as 12.5)";
        given.frame = frame;
        given.frameOption = name;
        return {};
    }
    std::int64_t number = 0;
    if (!parseWholeNumber(value, kLastFrame, number))
        return name + ": " + quoted(value) + " is not a whole number from 0 to " +
               std::to_string(kLastFrame);
    const std::optional<std::int64_t> n = number;
    if (id == Frame) {
        given.frame = n;
        given.frameOption = name;
    } else if (id == From) {
        given.from = n;
    } else if (id == To) {
        given.to = n;
    } else if (id == Scale) {
        if (*n < 1 || *n > kMaxScale)
            return "--scale must be a whole number from 1 to " + std::to_string(kMaxScale);
        given.scale = n;
    } else {
        if (*n < 1)
            return "--every must be 1 or more";
        given.every = n;
    }
    return {};
}

// Checks that the options given make one PNG, one GIF, one sequence or one
// video.
std::string combine(const Given& given, RenderRequest& request) {
    if (int(given.png.has_value()) + int(given.gif.has_value()) + int(given.sequence.has_value()) +
            int(given.video.has_value()) >
        1)
        return "give one of --png, --gif, --sequence and --video";
    request.scale = static_cast<int>(given.scale.value_or(1));
    if (given.png) {
        if (given.from || given.to || given.every)
            return "--from, --to and --every go with --gif, --sequence or --video, not --png";
        if (!given.frame)
            return "--png needs --frame N or --at SECONDS";
        request.output = RenderOutput::Png;
        request.path = *given.png;
        request.frame = *given.frame;
        return {};
    }
    if (given.gif || given.sequence || given.video) {
        const std::string option = given.gif ? "--gif" : given.video ? "--video" : "--sequence";
        if (given.frame)
            return given.frameOption + " goes with --png; " + option + " takes --from and --to";
        if (!given.from || !given.to)
            return option + " needs --from F and --to G";
        if (*given.to < *given.from)
            return "--to (" + std::to_string(*given.to) + ") is before --from (" +
                   std::to_string(*given.from) + ")";
        request.from = *given.from;
        request.to = *given.to;
        if (given.video) {
            // 50 pictures a second, each 4 frames on: a video is real time.
            if (given.every)
                return "--every goes with --gif or --sequence: a video takes every " +
                       std::to_string(kVideoEvery) + "th frame, " +
                       std::to_string(kVideoFramesPerSecond) + " a second";
            request.output = RenderOutput::Video;
            request.path = *given.video;
            videoFormatOf(request.path, request.videoFormat);
            request.every = kVideoEvery;
            return {};
        }
        request.output = given.gif ? RenderOutput::Gif : RenderOutput::Sequence;
        request.path = given.gif ? *given.gif : *given.sequence;
        // A GIF plays in real time by default: 4 frames of 5 ms are its
        // shortest delay, 20 ms. A sequence takes every frame.
        request.every = given.every.value_or(given.gif ? 4 : 1);
        return {};
    }
    return "nothing to write: give --png FILE, --gif FILE, --sequence FOLDER or --video FILE "
           "(see --help)";
}

} // namespace

ParseResult parseArguments(const std::vector<std::string>& args) {
    Given given;
    return interpretCommandLine<RenderRequest>(
        readCommandLine(args, kOptions, Dashes::Two), Help, Version,
        [&](RenderRequest&, const OptionUse& use) { return take(given, use.id, use.value); },
        [&](RenderRequest& request) { return combine(given, request); });
}

bool videoFormatOf(const std::string& path, VideoFormat& format) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A name with no dot, or one that is all extension (".webm", a hidden
    // file), names no format.
    if (dot == std::string::npos || dot <= nameStart)
        return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "webm")
        format = VideoFormat::WebM;
    else if (extension == "mp4")
        format = VideoFormat::Mp4;
    else
        return false;
    return true;
}

std::string sequenceName(std::int64_t index, std::int64_t count) {
    std::string number = std::to_string(index);
    const std::size_t digits = std::max<std::size_t>(6, std::to_string(count - 1).size());
    number.insert(0, digits - std::min(digits, number.size()), '0');
    return "digitloom-" + number + ".png";
}

int gifDelayCentiseconds(std::int64_t every) {
    // every x 5 ms is every / 2 centiseconds; an odd step lands on a half.
    std::int64_t cs = every / 2;
    if (every % 2 == 1 && cs % 2 == 1)
        ++cs;
    return static_cast<int>(std::clamp<std::int64_t>(cs, 2, 65535));
}

std::string helpText() {
    return R"(Usage: digitloom-render --frame N --png FILE [--scale S]
  or:  digitloom-render --at SECONDS --png FILE [--scale S]
  or:  digitloom-render --gif FILE --from F --to G [--every K] [--scale S]
  or:  digitloom-render --sequence FOLDER --from F --to G [--every K] [--scale S]
  or:  digitloom-render --video FILE --from F --to G [--scale S]
Render digitloom's picture at any moment, with no window: a still as an
indexed PNG, or a clip as an animated GIF, a folder of PNGs or a video. The
animation is the same on every run, so frame N always looks the same, and any
frame takes well under a second: the pattern repeats every 8,000 frames.

)" + optionsHelp(kOptions, Dashes::Two) +
           R"(
An option's value is the next argument, or follows '=' (--frame=300); a long
option may be shortened to any prefix that names only it, and '--' ends the
options.
FILE is written beside itself under a temporary name and put in place only
once complete, so an existing FILE is never left half written; it keeps its
mode. A symbolic link is followed. A device or FIFO is written straight
through, and '-' is standard output (not a terminal).

Exit status: 0 when the file was written, 2 on bad arguments or when FILE
cannot be written or encoded. A progress line goes to standard error when
rendering takes longer than a second.
)";
}

std::string versionText() {
    return std::string("digitloom-render (digitloom) ") + kVersion + "\n";
}

} // namespace digitloom
