#include "render/video_clip.h"

#include "render/video_picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace digitloom {

void VideoIoFree::operator()(AVIOContext* io) const {
    // The buffer may have been replaced by avio since we gave it.
    av_freep(&io->buffer);
    avio_context_free(&io);
}
void VideoFormatFree::operator()(AVFormatContext* format) const {
    avformat_free_context(format);
}
void VideoCodecFree::operator()(AVCodecContext* codec) const {
    avcodec_free_context(&codec);
}
void VideoFrameFree::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}
void VideoPacketFree::operator()(AVPacket* packet) const {
    av_packet_free(&packet);
}

namespace {

// The bytes FFmpeg writes in one go.
constexpr int kIoBufferBytes = 1 << 16;

// A keyframe every 2 s: where a player can start or jump to.
constexpr int kKeyframeEvery = 2 * kVideoFramesPerSecond;

// Quality, on the encoders' constant-quality scales (lower is better). The
// segments are as fine as noise and the palette recolours the whole page
// every two pictures, so bytes grow fast with quality: the 5-second clip of
// frames 200-1200 took 31, 23, 19, 16.5 and 11 MB with VP9 at 10, 16, 20, 24
// and 30, and 39, 23 and 14 MB with H.264 at 12, 18 and 23 (as a GIF, 40 MB).
// At 20 and 18 a picture lies 1.2-3.8 steps of 255 from the page on average,
// and 99.9% of its colour components within 32 steps.
constexpr const char* kVp9Quality = "20";
constexpr const char* kH264Quality = "18";

// The callbacks FFmpeg writes through; opaque is the PendingFile. A failure
// is kept in the PendingFile, whose commit reports it.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int writeBytes(void* opaque, const std::uint8_t* bytes, int count) {
#else
int writeBytes(void* opaque, std::uint8_t* bytes, int count) {
#endif
    auto* out = static_cast<PendingFile*>(opaque);
    writePending(*out, bytes, static_cast<std::size_t>(count));
    // Flushed at once: the MP4 muxer reads the file back by its name.
    flushPending(*out);
    return out->writeError == 0 ? count : AVERROR(out->writeError);
}

std::int64_t seekBytes(void* opaque, std::int64_t offset, int whence) {
    auto* out = static_cast<PendingFile*>(opaque);
    if (whence & AVSEEK_SIZE)
        return AVERROR(ENOSYS); // the muxers need not know the size
    const std::int64_t position = seekPending(*out, offset, whence & ~AVSEEK_FORCE);
    return position >= 0 ? position : AVERROR(out->writeError != 0 ? out->writeError : ESPIPE);
}

std::string errorText(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

Fault failed(const std::string& what, int code) {
    return Fault(what + ": " + errorText(code));
}

// The encoder and its settings for a format.
struct EncoderChoice {
    const char* name; // FFmpeg's name for it
    AVPixelFormat pixels;
    int profile;
    const char* quality; // its "crf"
};

EncoderChoice encoderFor(FileFormat format) {
    if (format == FileFormat::WebM)
        return {"libvpx-vp9", AV_PIX_FMT_YUV444P, FF_PROFILE_VP9_1, kVp9Quality};
    return {"libx264", AV_PIX_FMT_YUV420P, FF_PROFILE_H264_HIGH, kH264Quality};
}

// The encoder's own settings, by name (av_opt_set).
Fault setOptions(VideoClip& clip,
                 std::initializer_list<std::pair<const char*, const char*>> options) {
    for (const auto& [name, value] : options)
        if (const int code = av_opt_set(clip.codec->priv_data, name, value, 0); code < 0)
            return failed(std::string("cannot set the encoder's ") + name, code);
    return {};
}

Fault openEncoder(VideoClip& clip, FileFormat format) {
    const EncoderChoice choice = encoderFor(format);
    const AVCodec* encoder = avcodec_find_encoder_by_name(choice.name);
    if (!encoder)
        return Fault(std::string("this FFmpeg has no ") + choice.name + " encoder");
    clip.codec.reset(avcodec_alloc_context3(encoder));
    if (!clip.codec)
        return failed("cannot start the encoder", AVERROR(ENOMEM));
    AVCodecContext& c = *clip.codec;
    c.width = kPageWidth * clip.scale;
    c.height = kPageHeight * clip.scale;
    c.pix_fmt = choice.pixels;
    c.profile = choice.profile;
    c.time_base = {1, kVideoFramesPerSecond};
    c.framerate = {kVideoFramesPerSecond, 1};
    c.gop_size = kKeyframeEvery;
    c.bit_rate = 0; // constant quality
    c.color_range = AVCOL_RANGE_MPEG;
    c.color_primaries = AVCOL_PRI_BT709;
    c.color_trc = AVCOL_TRC_BT709;
    c.colorspace = AVCOL_SPC_BT709;
    c.thread_count = 0; // as many as there are cores
    if (clip.format->oformat->flags & AVFMT_GLOBALHEADER)
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // For VP9, libvpx's "good" quality at speed 4 of 0-8, rows of blocks
    // encoded in parallel. The 5-second clip took 27-35 s here (19 MB);
    // speed 3 took 50 s (19.3 MB), speed 2 100 s (17.5 MB). For H.264,
    // slower presets gave the same size and colours on this content.
    const Fault set =
        format == FileFormat::WebM
            ? setOptions(clip, {{"crf", choice.quality},
                                {"deadline", "good"},
                                {"cpu-used", "4"},
                                {"row-mt", "1"}})
            : setOptions(clip, {{"crf", choice.quality}, {"preset", "fast"}, {"profile", "high"}});
    if (set)
        return set;
    if (const int code = avcodec_open2(&c, encoder, nullptr); code < 0)
        return failed(std::string("cannot start the ") + choice.name + " encoder", code);
    return {};
}

// Hands the encoder's finished packets to the muxer.
Fault writePackets(VideoClip& clip) {
    AVStream* stream = clip.format->streams[0];
    for (;;) {
        const int code = avcodec_receive_packet(clip.codec.get(), clip.packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return {};
        if (code < 0)
            return failed("cannot encode the video", code);
        av_packet_rescale_ts(clip.packet.get(), clip.codec->time_base, stream->time_base);
        clip.packet->stream_index = stream->index;
        // Takes the packet's data and leaves it blank.
        if (const int written = av_interleaved_write_frame(clip.format.get(), clip.packet.get());
            written < 0)
            return failed("cannot write the video", written);
    }
}

} // namespace

int videoScale(FileFormat format, int scale) {
    return format == FileFormat::WebM ? scale : scale + scale % 2;
}

namespace {

// The container, writing to out through our callbacks.
Fault openContainer(VideoClip& clip, PendingFile& out, FileFormat format) {
    const Fault cannot("cannot start the container: " + errorText(AVERROR(ENOMEM)));
    AVFormatContext* made = nullptr;
    if (const int code = avformat_alloc_output_context2(
            &made, nullptr, format == FileFormat::Mp4 ? "mp4" : "webm", nullptr);
        code < 0)
        return failed("cannot start the container", code);
    clip.format.reset(made);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return cannot;
    clip.io.reset(avio_alloc_context(buffer, kIoBufferBytes, 1, &out, nullptr, writeBytes,
                                     pendingSeekable(out) ? seekBytes : nullptr));
    if (!clip.io) {
        av_free(buffer);
        return cannot;
    }
    clip.format->pb = clip.io.get();
    clip.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return {};
}

// The one stream, as the encoder makes it, and the container's header.
// Moving the index to the front, the MP4 muxer reads what it wrote back
// through the file's name: that of the temporary file, which is ours.
// "file:" keeps a ':' in the path from being read as a protocol.
Fault writeHeader(VideoClip& clip, const PendingFile& out, FileFormat format) {
    AVStream* stream = avformat_new_stream(clip.format.get(), nullptr);
    if (!stream)
        return failed("cannot start the container", AVERROR(ENOMEM));
    stream->time_base = clip.codec->time_base;
    stream->avg_frame_rate = clip.codec->framerate;
    if (const int code = avcodec_parameters_from_context(stream->codecpar, clip.codec.get());
        code < 0)
        return failed("cannot start the container", code);
    AVDictionary* muxerOptions = nullptr;
    if (format == FileFormat::Mp4 && !out.tempPath.empty()) {
        av_freep(&clip.format->url);
        clip.format->url = av_strdup(("file:" + out.tempPath).c_str());
        if (!clip.format->url)
            return failed("cannot start the container", AVERROR(ENOMEM));
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    }
    const int header = avformat_write_header(clip.format.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    return header < 0 ? failed("cannot write the video", header) : Fault();
}

// The picture the pages are converted into, and the packet the encoder fills.
Fault makePicture(VideoClip& clip) {
    clip.frame.reset(av_frame_alloc());
    clip.packet.reset(av_packet_alloc());
    if (!clip.frame || !clip.packet)
        return failed("cannot start the encoder", AVERROR(ENOMEM));
    clip.frame->format = clip.codec->pix_fmt;
    clip.frame->width = clip.codec->width;
    clip.frame->height = clip.codec->height;
    clip.frame->color_range = clip.codec->color_range;
    clip.frame->color_primaries = clip.codec->color_primaries;
    clip.frame->color_trc = clip.codec->color_trc;
    clip.frame->colorspace = clip.codec->colorspace;
    if (const int code = av_frame_get_buffer(clip.frame.get(), 0); code < 0)
        return failed("cannot start the encoder", code);
    return {};
}

} // namespace

Fault openVideoClip(VideoClip& clip, PendingFile& out, FileFormat format, int scale) {
    clip.scale = videoScale(format, scale);
    if (format == FileFormat::Mp4 && !pendingSeekable(out))
        return Fault("an MP4 cannot be written to '" + out.path +
                     "', which cannot seek (a pipe or FIFO): write WebM there");
    if (Fault fault = openContainer(clip, out, format))
        return fault;
    if (Fault fault = openEncoder(clip, format))
        return fault;
    if (Fault fault = writeHeader(clip, out, format))
        return fault;
    return makePicture(clip);
}

Fault addVideoFrame(VideoClip& clip, const Page& page) {
    // The encoder may still hold the last picture's planes.
    if (const int code = av_frame_make_writable(clip.frame.get()); code < 0)
        return failed("cannot encode the video", code);
    // With chroma halved both ways in 4:2:0, each page pixel covers
    // (k/2) x (k/2) chroma samples: k is even there.
    AVFrame& f = *clip.frame;
    const int k = clip.scale;
    pageToPlanes(
        page, k, clip.codec->pix_fmt == AV_PIX_FMT_YUV420P ? k / 2 : k,
        {{f.data[0], f.data[1], f.data[2]}, {f.linesize[0], f.linesize[1], f.linesize[2]}});
    f.pts = clip.pictures++;
    if (const int code = avcodec_send_frame(clip.codec.get(), &f); code < 0)
        return failed("cannot encode the video", code);
    return writePackets(clip);
}

Fault closeVideoClip(VideoClip& clip) {
    if (const int code = avcodec_send_frame(clip.codec.get(), nullptr); code < 0)
        return failed("cannot encode the video", code);
    if (Fault fault = writePackets(clip))
        return fault;
    if (const int code = av_write_trailer(clip.format.get()); code < 0)
        return failed("cannot write the video", code);
    avio_flush(clip.io.get());
    return clip.io->error < 0 ? failed("cannot write the video", clip.io->error) : Fault();
}

} // namespace digitloom
