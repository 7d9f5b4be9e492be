// Videos of the page, encoded picture by picture as the frames are painted,
// through FFmpeg's libraries (libavcodec, libavformat).
//
// - WebM: VP9 in 4:4:4 (profile 1), the page scaled by `scale`. Every pixel
//   keeps a colour of its own, so one-pixel segments stay crisp.
// - MP4: H.264 in 4:2:0 (High profile): browsers play 4:4:4 H.264 rarely, if
//   at all. The page is first scaled by an even factor (videoScale), so that
//   each page pixel covers whole chroma samples (2 x 2 luma pixels each) and
//   keeps a colour of its own here too.
//
// The colours are converted exactly, to BT.709 Y'CbCr in the limited range
// (render/video_picture.h), and the streams are tagged so. Pictures come 50
// a second (time base 1/50 s).
//
// An MP4 goes back to the start to put its index (the moov box) first, so
// that a browser can play it while it loads: that needs a temporary file (an
// ordinary file as the target). On a device that seeks it is written with
// the index last, and a target that cannot seek (a pipe, a FIFO) is refused.
// A WebM is written front to back and goes anywhere.
#pragma once

#include "page/page.h"
#include "render/fault.h"
#include "render/options.h"
#include "render/output.h"

#include <cstdint>
#include <memory>
#include <string>

struct AVIOContext;
struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace digitloom {

// Releasers for FFmpeg's handles, defined with the encoder.
struct VideoIoFree {
    void operator()(AVIOContext* io) const;
};
struct VideoFormatFree {
    void operator()(AVFormatContext* format) const;
};
struct VideoCodecFree {
    void operator()(AVCodecContext* codec) const;
};
struct VideoFrameFree {
    void operator()(AVFrame* frame) const;
};
struct VideoPacketFree {
    void operator()(AVPacket* packet) const;
};

struct VideoClip {
    // In this order, so that the muxer goes before the output it writes to.
    std::unique_ptr<AVIOContext, VideoIoFree> io; // writes to the PendingFile
    std::unique_ptr<AVFormatContext, VideoFormatFree> format;
    std::unique_ptr<AVCodecContext, VideoCodecFree> codec;
    std::unique_ptr<AVFrame, VideoFrameFree> frame;
    std::unique_ptr<AVPacket, VideoPacketFree> packet;
    int scale = 1;             // each page pixel a scale x scale block
    std::int64_t pictures = 0; // given to the encoder so far
};

// The factor the page is scaled by in a video asked for at `scale`: scale
// itself for WebM; for MP4 the even number at or above it (1 and 2 give 2).
int videoScale(FileFormat format, int scale);

// Starts the video on out: the encoder, and the container's header. After a
// fault the clip takes nothing more: the caller gives up on it.
Fault openVideoClip(VideoClip& clip, PendingFile& out, FileFormat format, int scale);

// Encodes the page as it stands as the next picture.
Fault addVideoFrame(VideoClip& clip, const Page& page);

// Drains the encoder and writes the container's end; the file is then
// complete, for commitPending.
Fault closeVideoClip(VideoClip& clip);

} // namespace digitloom
