#include "x_client.h"

#include "support/wait.h"
#include "support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include <bit>
#include <cstring>
#include <stdexcept>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace e2e {

namespace {

std::string windowTitle(::Display* dpy, Window w) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(dpy, w, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// The viewable window titled title below parent; a window manager puts
// top-level windows inside frames of its own, so the search goes down.
Window findWindow(::Display* dpy, Window parent, const std::string& title, int depth) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(dpy, parent, &root, &up, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
            windowTitle(dpy, children[i]) == title)
            found = children[i];
        else if (depth > 0)
            found = findWindow(dpy, children[i], title, depth - 1);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// Other clients' windows can go between the listing of a tree and the
// questions asked of them; such a window is passed over, not an error.
int passOver(::Display*, XErrorEvent*) {
    return 0;
}

} // namespace

Window waitForWindow(::Display* dpy, const std::string& title, std::chrono::milliseconds timeout) {
    Window found = 0;
    XSync(dpy, False);
    const auto previous = XSetErrorHandler(passOver);
    testkit::waitUntil(
        [&] { return (found = findWindow(dpy, DefaultRootWindow(dpy), title, 2)) != 0; }, timeout,
        20ms);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return found;
}

WindowFacts windowFacts(::Display* dpy, Window window) {
    WindowFacts facts{};
    XWindowAttributes a;
    XGetWindowAttributes(dpy, window, &a);
    Window child;
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &facts.x, &facts.y, &child);
    facts.width = a.width;
    facts.height = a.height;
    facts.title = windowTitle(dpy, window);

    // Motif hints: flags, functions, decorations, input mode, status.
    const Atom motif = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, window, motif, 0, 5, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
        const auto* hints = reinterpret_cast<const long*>(data);
        facts.undecorated = items >= 3 && (hints[0] & 2) != 0 && hints[2] == 0;
        XFree(data);
    }
    return facts;
}

void pressKey(::Display* dpy, Window window, unsigned long keysym,
              const std::vector<unsigned long>& modifiers) {
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    for (unsigned long m : modifiers)
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, m), True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, keysym), True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, keysym), False, CurrentTime);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, *m), False, CurrentTime);
    XSync(dpy, False);
}

void sendKeyBurst(::Display* dpy, Window window, const std::vector<unsigned long>& keysyms) {
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    for (unsigned long k : keysyms) {
        const KeyCode code = XKeysymToKeycode(dpy, k);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    }
    XSync(dpy, False);
}

void requestClose(::Display* dpy, Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, window, False, NoEventMask, &e);
    XSync(dpy, False);
}

bool waitForWindowManager(::Display* dpy, std::chrono::milliseconds timeout) {
    const Window root = DefaultRootWindow(dpy);
    const Window probe = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    // Asks for the frame extents the window would be given; the answer is
    // the property _NET_FRAME_EXTENTS on the window.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = probe;
    e.xclient.message_type = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
    e.xclient.format = 32;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
    const bool answered = testkit::waitUntil(
        [&] { return testkit::hasProperty(dpy, probe, "_NET_FRAME_EXTENTS"); }, timeout, 5ms);
    XDestroyWindow(dpy, probe);
    XSync(dpy, False);
    return answered;
}

namespace {

// A component of a pixel as 8 bits: its top 8 bits where it has more, and
// its bits at the top where it has fewer (5 bits 10110 read as 10110000).
std::uint32_t eightBits(unsigned long pixel, unsigned long mask) {
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const auto value = std::uint32_t((pixel & mask) >> shift);
    return width >= 8 ? value >> (width - 8) : value << (8 - width);
}

// Pixels of a 24-bit visual come as 32-bit words in this machine's byte
// order: whole rows are copied; anything else goes through XGetPixel, a call
// a pixel.
void copyPixels(const XImage& image, int width, int height, std::vector<std::uint32_t>& pixels) {
    pixels.resize(static_cast<std::size_t>(width * height));
    const bool direct = image.bits_per_pixel == 32 && image.byte_order == LSBFirst &&
                        std::endian::native == std::endian::little && image.red_mask == 0xFF0000 &&
                        image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y * width);
        if (direct) {
            std::memcpy(row, image.data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line,
                        static_cast<std::size_t>(width) * 4);
            for (int x = 0; x < width; ++x)
                row[x] &= 0xFFFFFFu;
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const unsigned long raw = XGetPixel(const_cast<XImage*>(&image), x, y);
            row[x] = eightBits(raw, image.red_mask) << 16 | eightBits(raw, image.green_mask) << 8 |
                     eightBits(raw, image.blue_mask);
        }
    }
}

// A shared-memory segment for the server to write the window's pixels into,
// so that they do not come through the socket (under the sanitizers that
// takes several refresh passes' time).
struct SharedGrab {
    ::Display* dpy;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    bool attached = false;

    ~SharedGrab() {
        if (attached) {
            XShmDetach(dpy, &segment);
            XSync(dpy, False); // the server lets go before the segment goes
        }
        if (image != nullptr) {
            image->data = nullptr; // the segment's, not Xlib's
            XDestroyImage(image);
        }
        if (segment.shmaddr != nullptr)
            shmdt(segment.shmaddr);
    }
};

// False where the server offers no shared memory.
bool grabShared(::Display* dpy, Window window, int width, int height,
                std::vector<std::uint32_t>& pixels) {
    XWindowAttributes a;
    if (!XShmQueryExtension(dpy) || !XGetWindowAttributes(dpy, window, &a))
        return false;
    SharedGrab grab{dpy};
    grab.image =
        XShmCreateImage(dpy, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr,
                        &grab.segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (grab.image == nullptr)
        return false;
    grab.segment.shmid =
        shmget(IPC_PRIVATE, std::size_t(grab.image->bytes_per_line) * std::size_t(height),
               IPC_CREAT | 0600);
    if (grab.segment.shmid < 0)
        return false;
    void* memory = shmat(grab.segment.shmid, nullptr, 0);
    // Marked for removal at once: it goes when both sides have let go, however
    // the test ends.
    shmctl(grab.segment.shmid, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1))
        return false;
    grab.segment.shmaddr = grab.image->data = static_cast<char*>(memory);
    grab.segment.readOnly = False;
    if (!XShmAttach(dpy, &grab.segment))
        return false;
    grab.attached = true;
    if (!XShmGetImage(dpy, window, grab.image, 0, 0, AllPlanes))
        return false;
    copyPixels(*grab.image, width, height, pixels);
    return true;
}

} // namespace

std::vector<std::uint32_t> grabWindow(::Display* dpy, Window window, int width, int height) {
    std::vector<std::uint32_t> pixels;
    if (grabShared(dpy, window, width, height, pixels))
        return pixels;
    XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        throw std::runtime_error("XGetImage");
    copyPixels(*image, width, height, pixels);
    XDestroyImage(image);
    return pixels;
}

} // namespace e2e
