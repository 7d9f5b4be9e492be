// The shared-memory buffers a Wayland window shows: two or three of the
// window's size, each a file in memory that the compositor maps too. A
// refresh pass draws straight into a buffer the compositor has released; a
// buffer it still holds is never written. Each other buffer keeps the
// rectangles that pass changed, and takes them from the buffer drawn last
// before it is drawn into next.
#pragma once

#include "raster/layout.h"

#include <cstdint>
#include <memory>
#include <vector>

struct wl_buffer;
struct wl_shm;

namespace digitloom {

// The rectangles a buffer may lag behind by before it takes the whole
// picture instead.
inline constexpr std::size_t kMostStaleRects = 4096;

struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr; // 0x00RRGGBB (WL_SHM_FORMAT_XRGB8888), rows width apart
    std::size_t bytes = 0;
    bool busy = false; // attached and not yet released by the compositor
    bool wholeStale = true;
    std::vector<Rect> stale; // what differs from the picture, unless wholeStale

    ShmBuffer() = default;
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    ~ShmBuffer();
};

struct ShmBuffers {
    int width = 0, height = 0; // in pixels
    std::vector<std::unique_ptr<ShmBuffer>> buffers;
};

inline constexpr std::size_t kMostBuffers = 3;

// Drops every buffer and makes the next ones width x height.
void resizeBuffers(ShmBuffers& buffers, int width, int height);

// A buffer the compositor does not hold, made when there are fewer than
// kMostBuffers; null when there is none for now (or no memory).
ShmBuffer* freeBuffer(ShmBuffers& buffers, wl_shm* shm);

// Notes on every buffer but `drawn` that these rectangles changed in it.
void noteChanged(ShmBuffers& buffers, const std::vector<Rect>& rects, const ShmBuffer& drawn);

// Copies into the buffer what it lacks from `latest`, the pixels of the
// buffer drawn last (rows of the buffers' width).
void catchUp(const ShmBuffers& buffers, ShmBuffer& buffer, const std::uint32_t* latest);

} // namespace digitloom
