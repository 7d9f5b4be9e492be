// Kept apart from the rest of the display code: Xlib's headers define macros
// (None, Bool, Status) that collide with other code.
#include "display/x11_image.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <bit>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace digitloom {

struct X11Image {
    Display* connection = nullptr;
    Window window = 0;
    GC context = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
    XImage* image = nullptr;
    int redShift = 0, greenShift = 0, blueShift = 0;
    unsigned long lastSent = 0; // serial of the request that last sent pixels
    int passesUnanswered = 0;

    ~X11Image() {
        if (attached) {
            XShmDetach(connection, &segment);
            XSync(connection, False); // the server lets go before the segment goes
        }
        if (image != nullptr) {
            image->data = nullptr; // the pixels are the segment's, not Xlib's
            XDestroyImage(image);
        }
        if (segment.shmaddr != nullptr)
            shmdt(segment.shmaddr);
        if (context != nullptr)
            XFreeGC(connection, context);
    }
};

void X11ImageCloser::operator()(X11Image* image) const {
    delete image;
}

namespace {

// The image is only used if its pixels are 8-bit components at byte
// boundaries of a 32-bit word in this machine's byte order. (A direct-colour
// visual, as Xvfb's default one is, is taken at its masks, as SDL does.)
bool byteShift(unsigned long mask, int& shift) {
    shift = std::countr_zero(mask);
    return mask != 0 && (mask >> shift) == 0xFF && shift % 8 == 0;
}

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

// Passes skipped while the server has not answered, before it is waited for.
constexpr int kPassesBeforeWaiting = 5;

} // namespace

X11ImagePtr createX11Image(SDL_Window* window, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    X11ImagePtr x(new X11Image);
    x->connection = info.info.x11.display;
    x->window = info.info.x11.window;
    XWindowAttributes attributes;
    if (!XShmQueryExtension(x->connection) ||
        !XGetWindowAttributes(x->connection, x->window, &attributes) ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor) ||
        !byteShift(attributes.visual->red_mask, x->redShift) ||
        !byteShift(attributes.visual->green_mask, x->greenShift) ||
        !byteShift(attributes.visual->blue_mask, x->blueShift))
        return nullptr;

    x->image = XShmCreateImage(x->connection, attributes.visual, unsigned(attributes.depth),
                               ZPixmap, nullptr, &x->segment, unsigned(width), unsigned(height));
    if (x->image == nullptr || x->image->bits_per_pixel != 32 ||
        x->image->byte_order != (std::endian::native == std::endian::little ? LSBFirst : MSBFirst))
        return nullptr;
    void* memory = sharedMemory(x->segment, std::size_t(x->image->bytes_per_line) *
                                                std::size_t(x->image->height));
    if (memory == nullptr)
        return nullptr;
    x->segment.shmaddr = x->image->data = static_cast<char*>(memory);
    x->segment.readOnly = True;
    x->attached = attachSegment(*x);
    // Gone once both sides have let go, whatever happens to the process.
    shmctl(x->segment.shmid, IPC_RMID, nullptr);
    if (!x->attached)
        return nullptr;
    x->context = XCreateGC(x->connection, x->window, 0, nullptr);
    x->lastSent = LastKnownRequestProcessed(x->connection);
    return x;
}

DestinationArea imageArea(const X11Image& x) {
    return DestinationArea{reinterpret_cast<std::uint32_t*>(x.image->data),
                           x.image->bytes_per_line / 4, x.image->width, x.image->height,
                           PixelFormat{{x.redShift, x.greenShift, x.blueShift}, {0, 0, 0}, 0}};
}

// Each send asks for a completion event. SDL's event pump, which runs before
// every pass, takes it off the connection, and with it Xlib's count of the
// requests the server has answered moves past the send; that count is all
// that is checked here.
bool imageWritable(X11Image& x) {
    if (LastKnownRequestProcessed(x.connection) < x.lastSent) {
        if (++x.passesUnanswered <= kPassesBeforeWaiting)
            return false;
        XSync(x.connection, False);
    }
    x.passesUnanswered = 0;
    return true;
}

void sendImage(X11Image& x, const std::vector<Rect>& rects) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        x.lastSent = NextRequest(x.connection);
        XShmPutImage(x.connection, x.window, x.context, x.image, r.x, r.y, r.x, r.y,
                     unsigned(r.width), unsigned(r.height), i + 1 == rects.size());
    }
    XFlush(x.connection);
}

} // namespace digitloom
