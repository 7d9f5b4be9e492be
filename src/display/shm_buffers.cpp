/*
 * Keeps a small set of wl_shm buffers and a record of how far each lags behind the newest picture.
 * freeBuffer hands out an idle one or makes another, catchUp brings it up to date from the buffer
 * drawn last, and noteChanged adds a pass's rectangles to the others. The compositor's release
 * event makes a buffer idle again.
 */
#include "display/shm_buffers.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace digitloom {

ShmBuffer::~ShmBuffer() {
    if (buffer != nullptr)
        wl_buffer_destroy(buffer);
    if (pixels != nullptr)
        munmap(pixels, bytes);
}

namespace {

void onRelease(void* data, wl_buffer*) {
    static_cast<ShmBuffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {onRelease};

// A descriptor closed when this goes away.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
};

std::unique_ptr<ShmBuffer> makeBuffer(wl_shm* shm, int width, int height) {
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    const Fd file{memfd_create("digitloom-buffer", MFD_CLOEXEC)};
    if (file.fd < 0 || ftruncate(file.fd, off_t(bytes)) != 0)
        return nullptr;
    // The mapping outlives the descriptor, which closes whichever way this function returns.
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    // From here the ShmBuffer owns the mapping, so the failure return below unmaps it.
    auto b = std::make_unique<ShmBuffer>();
    b->pixels = static_cast<std::uint32_t*>(memory);
    b->bytes = bytes;
    // The pool is needed only to make the buffer, which keeps the memory.
    wl_shm_pool* pool = wl_shm_create_pool(shm, file.fd, int(bytes));
    b->buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    if (b->buffer == nullptr)
        return nullptr;
    // The listener keeps this address, which holds because the buffer is on the heap and stays put
    // when s.buffers grows.
    wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
    return b;
}

} // namespace

void resizeBuffers(ShmBuffers& s, int width, int height) {
    // This unmaps the pixels, so pointers got from freeBuffer end here.
    s.buffers.clear();
    s.width = width;
    s.height = height;
}

ShmBuffer* freeBuffer(ShmBuffers& s, wl_shm* shm) {
    for (const auto& b : s.buffers)
        if (!b->busy)
            return b.get();
    if (s.buffers.size() == kMostBuffers)
        return nullptr;
    std::unique_ptr<ShmBuffer> made = makeBuffer(shm, s.width, s.height);
    if (!made)
        return nullptr;
    s.buffers.push_back(std::move(made));
    return s.buffers.back().get();
}

void noteChanged(ShmBuffers& s, const std::vector<Rect>& rects, const ShmBuffer& drawn) {
    for (const auto& b : s.buffers) {
        if (b.get() == &drawn || b->wholeStale)
            continue;
        // With 4000 rectangles held, 96 more still fit; 97 make the buffer wholly stale, and its
        // list is dropped since a full copy covers it.
        if (b->stale.size() + rects.size() > kMostStaleRects) {
            b->wholeStale = true;
            b->stale.clear();
        } else {
            b->stale.insert(b->stale.end(), rects.begin(), rects.end());
        }
    }
}

void catchUp(const ShmBuffers& s, ShmBuffer& b, const std::uint32_t* latest) {
    if (b.pixels == latest) {
        // drawn last, so it lacks nothing
    } else if (b.wholeStale) {
        std::memcpy(b.pixels, latest, b.bytes);
    } else {
        for (const Rect& r : b.stale)
            for (int y = r.y; y < r.y + r.height; ++y) {
                // Both buffers have rows s.width pixels apart: at width 800, a rectangle at x 5, y
                // 2 starts at 1605.
                const std::size_t at = std::size_t(y) * std::size_t(s.width) + std::size_t(r.x);
                std::copy_n(latest + at, r.width, b.pixels + at);
            }
    }
    b.wholeStale = false;
    b.stale.clear();
}

} // namespace digitloom
