#include "display/x11_image.h"

#include <algorithm>
#include <bit>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace digitloom {

bool byteShift(unsigned long mask, int& shift) {
    shift = std::countr_zero(mask);
    return mask != 0 && (mask >> shift) == 0xFF && shift % 8 == 0;
}

X11Image::~X11Image() {
    if (attached) {
        XShmDetach(connection, &segment);
        XSync(connection, False); // the server lets go before the segment goes
    }
    if (image != nullptr) {
        image->data = nullptr; // the pixels are the segment's or ownPixels, not Xlib's
        XDestroyImage(image);
    }
    if (segment.shmaddr != nullptr)
        shmdt(segment.shmaddr);
    if (context != nullptr)
        XFreeGC(connection, context);
}

namespace {

bool attachFailed = false;

int noteAttachFailure(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

// Attaching fails on a server on another machine, which has the extension
// but cannot see this machine's memory; that failure comes back as an error.
bool attachSegment(X11Image& x) {
    attachFailed = false;
    const auto previous = XSetErrorHandler(noteAttachFailure);
    XShmAttach(x.connection, &x.segment);
    XSync(x.connection, False);
    XSetErrorHandler(previous);
    return !attachFailed;
}

// A new segment of `bytes` attached to this process, or null.
void* sharedMemory(XShmSegmentInfo& segment, std::size_t bytes) {
    // Readable and writable by this user only: the server runs as the same
    // user or as root.
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0)
        return nullptr;
    void* memory = shmat(segment.shmid, nullptr, 0);
    if (memory != reinterpret_cast<void*>(-1))
        return memory;
    shmctl(segment.shmid, IPC_RMID, nullptr);
    return nullptr;
}

bool shareImage(X11Image& x, Visual* visual, int depth, int width, int height) {
    if (!XShmQueryExtension(x.connection))
        return false;
    x.image = XShmCreateImage(x.connection, visual, unsigned(depth), ZPixmap, nullptr, &x.segment,
                              unsigned(width), unsigned(height));
    if (x.image == nullptr)
        return false;
    void* memory = sharedMemory(x.segment, std::size_t(x.image->bytes_per_line) *
                                               std::size_t(x.image->height));
    if (memory == nullptr)
        return false;
    x.segment.shmaddr = x.image->data = static_cast<char*>(memory);
    x.segment.readOnly = True;
    x.attached = attachSegment(x);
    // Gone once both sides have let go, whatever happens to the process.
    shmctl(x.segment.shmid, IPC_RMID, nullptr);
    return x.attached;
}

// Passes skipped while the server has not answered, before it is waited for.
constexpr int kPassesBeforeWaiting = 5;

} // namespace

X11ImagePtr createX11Image(Display* connection, Drawable target, Visual* visual, int depth,
                           int width, int height) {
    X11ImagePtr x(new X11Image);
    x->connection = connection;
    if (!shareImage(*x, visual, depth, width, height)) {
        x.reset(new X11Image);
        x->connection = connection;
        x->image = XCreateImage(connection, visual, unsigned(depth), ZPixmap, 0, nullptr,
                                unsigned(width), unsigned(height), 32, 0);
        if (x->image == nullptr)
            return nullptr;
        x->ownPixels.reset(
            new char[std::size_t(x->image->bytes_per_line) * std::size_t(x->image->height)]);
        x->image->data = x->ownPixels.get();
    }
    const unsigned long red = visual ? visual->red_mask : 0xFF0000;
    const unsigned long green = visual ? visual->green_mask : 0xFF00;
    const unsigned long blue = visual ? visual->blue_mask : 0xFF;
    std::array<int, 3> shift{};
    if (x->image->bits_per_pixel != 32 ||
        x->image->byte_order !=
            (std::endian::native == std::endian::little ? LSBFirst : MSBFirst) ||
        !byteShift(red, shift[0]) || !byteShift(green, shift[1]) || !byteShift(blue, shift[2]))
        return nullptr;
    x->format = PixelFormat{shift, {0, 0, 0}, 0};
    x->context = XCreateGC(connection, target, 0, nullptr);
    x->lastSent = LastKnownRequestProcessed(connection);
    return x;
}

DestinationArea imageArea(const X11Image& x) {
    return DestinationArea{reinterpret_cast<std::uint32_t*>(x.image->data),
                           x.image->bytes_per_line / 4, x.image->width, x.image->height, x.format};
}

// Each shared send asks for a completion event. Whoever reads the
// connection's events (SDL's event pump, or the given window's loop) takes it
// off before every pass, and with it Xlib's count of the requests the server
// has answered moves past the send; that count is all that is checked here.
bool imageWritable(X11Image& x) {
    if (!x.attached || LastKnownRequestProcessed(x.connection) >= x.lastSent) {
        x.passesUnanswered = 0;
        return true;
    }
    if (++x.passesUnanswered <= kPassesBeforeWaiting)
        return false;
    XSync(x.connection, False);
    x.passesUnanswered = 0;
    return true;
}

void sendImage(X11Image& x, Drawable target, const std::vector<Rect>& rects) {
    if (rects.empty())
        return;
    if (!x.attached) {
        // Through the connection only the rectangles' own pixels travel.
        for (const Rect& r : rects)
            XPutImage(x.connection, target, x.context, x.image, r.x, r.y, r.x, r.y,
                      unsigned(r.width), unsigned(r.height));
        return;
    }
    // One request for them all: the server copies the rectangles' bounds,
    // clipped to the rectangles themselves, which is far cheaper for it than
    // a request per rectangle.
    Rect bounds = rects.front();
    if (rects.size() == 1) {
        XSetClipMask(x.connection, x.context, None);
    } else {
        std::vector<XRectangle>& clip = x.clip;
        clip.clear();
        int right = 0, bottom = 0;
        for (const Rect& r : rects) {
            clip.push_back(XRectangle{short(r.x), short(r.y), static_cast<unsigned short>(r.width),
                                      static_cast<unsigned short>(r.height)});
            bounds.x = std::min(bounds.x, r.x);
            bounds.y = std::min(bounds.y, r.y);
            right = std::max(right, r.x + r.width);
            bottom = std::max(bottom, r.y + r.height);
        }
        bounds.width = right - bounds.x;
        bounds.height = bottom - bounds.y;
        XSetClipRectangles(x.connection, x.context, 0, 0, clip.data(), int(clip.size()), YXBanded);
    }
    x.lastSent = NextRequest(x.connection);
    XShmPutImage(x.connection, target, x.context, x.image, bounds.x, bounds.y, bounds.x, bounds.y,
                 unsigned(bounds.width), unsigned(bounds.height), True);
}

} // namespace digitloom
