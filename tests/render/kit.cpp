/*
 * Reads PNG and video files back into plain structs that tests can compare field by field. readPng
 * lets libpng load the whole image and copies out the header, palette and indices. decodeVideo
 * opens the container, feeds its packets to a decoder and passes each finished picture through
 * toRgb. Both hand back a result whose ok stays false until the last step, so an early return
 * reports failure by itself.
 */
#include "kit.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace rendertest {

namespace {

// Lives in readPng, outside the function libpng jumps back to, so its destructor runs on failure
// too. png_destroy_read_struct accepts null members, which covers a partly finished setup.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng's errors longjmp back here; nothing between needs a destructor.
bool readAll(png_structp png, png_infop info, std::FILE* file) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    // The identity transform keeps samples as stored, so palette indices are not expanded to
    // colours. The rows belong to info and go when PngRead is destroyed.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

} // namespace

StoredPng readPng(const std::filesystem::path& path) {
    StoredPng stored;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    PngRead r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (r.png)
        r.info = png_create_info_struct(r.png);
    // A failed png_create_read_struct leaves info null as well, so testing info covers both.
    if (!file || !r.info || !readAll(r.png, r.info, file.get()))
        return stored;
    stored.width = png_get_image_width(r.png, r.info);
    stored.height = png_get_image_height(r.png, r.info);
    stored.colourType = png_get_color_type(r.png, r.info);
    stored.bitDepth = png_get_bit_depth(r.png, r.info);
    png_colorp plte = nullptr;
    int entries = 0;
    if (png_get_PLTE(r.png, r.info, &plte, &entries) == PNG_INFO_PLTE)
        for (int i = 0; i < entries; ++i)
            stored.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
    // Only at 8 bits is one byte one index; with 4 bits a byte would hold two pixels and width
    // would overrun the row.
    if (stored.colourType == PNG_COLOR_TYPE_PALETTE && stored.bitDepth == 8) {
        png_bytepp rows = png_get_rows(r.png, r.info);
        for (std::uint32_t y = 0; y < stored.height; ++y)
            stored.indices.insert(stored.indices.end(), rows[y], rows[y] + stored.width);
    }
    stored.ok = true;
    return stored;
}

} // namespace rendertest

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace rendertest {
namespace {

// This deleter and the next three pass the address of their own parameter, because the FFmpeg
// calls want a pointer to the pointer so that they can null it.
struct InputCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct DecoderFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Clamped before rounding, since stored Y'CbCr can lie outside RGB: 1.1 gives 280.5, which becomes
// 255 instead of wrapping.
std::uint8_t toByte(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v * 255.0, 0.0, 255.0)));
}

// BT.709: Y' from 16 (black) to 235, Cb and Cr from 16 to 240 about 128;
// R' = Y' + 1.5748 Pr, B' = Y' + 1.8556 Pb, G' from the luma weights.
std::vector<digitloom::Rgb> toRgb(const AVFrame& f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f.format));
    std::vector<digitloom::Rgb> rgb;
    rgb.reserve(std::size_t(f.width) * std::size_t(f.height));
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            // The shifts are 1 and 1 for 4:2:0, so pixel (5, 3) takes chroma sample (2, 1); for
            // 4:4:4 they are 0.
            const int cx = x >> d->log2_chroma_w, cy = y >> d->log2_chroma_h;
            // Rows are linesize bytes apart, which padding can make more than the width. Y' 126
            // with neutral chroma gives 110 / 219 = 0.502, a grey of 128.
            const double luma = (f.data[0][y * f.linesize[0] + x] - 16) / 219.0;
            const double pb = (f.data[1][cy * f.linesize[1] + cx] - 128) / 224.0;
            const double pr = (f.data[2][cy * f.linesize[2] + cx] - 128) / 224.0;
            const double r = luma + 1.5748 * pr, b = luma + 1.8556 * pb;
            const double g = (luma - 0.2126 * r - 0.0722 * b) / 0.7152;
            rgb.push_back({toByte(r), toByte(g), toByte(b)});
        }
    return rgb;
}

} // namespace

DecodedVideo decodeVideo(const std::filesystem::path& path) {
    DecodedVideo video;
    AVFormatContext* opened = nullptr;
    if (const int code = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); code < 0) {
        video.error = errorText(code);
        return video;
    }
    // Owned only from here: avformat_open_input frees the context itself when it fails.
    const std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    if (const int code = avformat_find_stream_info(input.get(), nullptr); code < 0) {
        video.error = errorText(code);
        return video;
    }
    if (input->nb_streams != 1) {
        video.error = std::to_string(input->nb_streams) + " streams";
        return video;
    }
    const AVStream& stream = *input->streams[0];
    const AVCodecParameters& par = *stream.codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par.codec_id);
    const std::unique_ptr<AVCodecContext, DecoderFree> codec(avcodec_alloc_context3(decoder));
    const std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!decoder || !codec || !frame || !packet) {
        video.error = "no decoder";
        return video;
    }
    avcodec_parameters_to_context(codec.get(), &par);
    if (const int code = avcodec_open2(codec.get(), decoder, nullptr); code < 0) {
        video.error = errorText(code);
        return video;
    }
    video.container = input->iformat->name;
    video.codec = avcodec_get_name(par.codec_id);
    const char* profile = avcodec_profile_name(par.codec_id, par.profile);
    video.profile = profile ? profile : "";
    const char* pixels = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par.format));
    video.pixelFormat = pixels ? pixels : "";
    video.colourSpace = av_color_space_name(par.color_space);
    video.colourRange = av_color_range_name(par.color_range);
    video.width = par.width;
    video.height = par.height;
    video.rateNum = stream.avg_frame_rate.num;
    video.rateDen = stream.avg_frame_rate.den;

    // Empties the decoder. Needing more input and having reached the end both count as success;
    // any other error is recorded and returns false.
    auto receive = [&]() {
        for (;;) {
            const int code = avcodec_receive_frame(codec.get(), frame.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0) {
                video.error = errorText(code);
                return false;
            }
            // Ticks times the time base: 20 ticks of 1/1000 are 0.02 s.
            video.seconds.push_back(double(frame->best_effort_timestamp) *
                                    av_q2d(stream.time_base));
            video.pictures.push_back(toRgb(*frame));
            av_frame_unref(frame.get());
        }
    };
    for (int code; (code = av_read_frame(input.get(), packet.get())) != AVERROR_EOF;) {
        if (code < 0) {
            video.error = errorText(code);
            return video;
        }
        // The decoder was drained after the previous packet, so it has room for this one. The
        // packet is released before the check so that both paths drop it.
        const int sent = avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0) {
            video.error = errorText(sent);
            return video;
        }
        if (!receive())
            return video;
    }
    // A null packet tells the decoder that no more input comes, which brings out pictures it was
    // holding back for reordering.
    avcodec_send_packet(codec.get(), nullptr);
    video.ok = receive();
    return video;
}

} // namespace rendertest
