#include "display/wayland_window.h"

#include "display/end_signals.h"
#include "display/pass_loop.h"
#include "display/refresh.h"
#include "display/shm_buffers.h"
#include "display/wayland_globals.h"
#include "display/wayland_input.h"
#include "display/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <poll.h>
#include <time.h>

namespace digitloom {

// The application's id, as the desktop entry is named.
constexpr const char* kAppId = "io.github.digitloom.digitloom";

// More damaged rectangles than this in one commit go as one: the compositor
// repaints their bounds anyway.
constexpr std::size_t kMostDamageRects = 512;

// How the buffers map onto the surface: their size in pixels, and either a
// whole buffer scale or a viewport that shows them at the surface's logical
// size.
struct BufferShape {
    int width = 0, height = 0;
    int scale = 1;           // pixels a logical pixel, where not viewported
    bool viewported = false; // at the compositor's fractional scale
    friend bool operator==(const BufferShape&, const BufferShape&) = default;
};

struct WaylandWindow {
    WaylandPtr<wl_display> display; // first, so that it is disconnected last
    WaylandGlobals globals;
    WaylandInput input;
    WaylandPtr<wl_surface> surface;
    WaylandPtr<xdg_surface> shellSurface;
    WaylandPtr<xdg_toplevel> toplevel;
    // Where the compositor offers fractional scales; after the surface, so
    // destroyed before it.
    WaylandPtr<wp_viewport> viewport;
    WaylandPtr<wp_fractional_scale_v1> fractional;
    std::uint32_t preferredScale = 0; // in 120ths, as last preferred; 0 before the first
    WaylandPtr<wl_callback> frame;    // while the compositor has not shown the last commit
    std::vector<wl_output*> entered;  // the outputs the surface is on
    ShmBuffers buffers;
    BufferShape shape{};
    ShmBuffer* drawnLast = nullptr; // drawn last, so holding the passes' whole picture
    ScalePlan plan{};
    std::vector<Rect> damage; // changed since the last commit
    RefreshState refresh;
    std::uint32_t flags = 0;
    // The size in logical pixels: as configured last, and as acknowledged.
    int askedWidth = 0, askedHeight = 0;
    bool askedFullScreen = false;
    int width = kPageWidth, height = kPageHeight;
    bool fullScreen = false;
    std::uint32_t serial = 0;
    bool configured = false, ackDue = false;
    bool lost = false; // the connection broke
};

void WaylandWindowCloser::operator()(WaylandWindow* window) const {
    delete window;
}

namespace {

WaylandWindow& windowOf(void* data) {
    return *static_cast<WaylandWindow*>(data);
}

// Whether a compositor is there to connect to: its socket exists. Connecting
// with no session would make libwayland complain on stderr.
bool waylandSession() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0')
        name = "wayland-0";
    std::error_code error;
    if (name[0] == '/')
        return std::filesystem::exists(name, error);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && *runtime != '\0' &&
           std::filesystem::exists(std::filesystem::path(runtime) / name, error);
}

// The whole scale of the output the surface is on (the largest, on several);
// before it is on any, the largest of all.
int surfaceScale(const WaylandWindow& w) {
    int scale = 0;
    for (const auto& o : w.globals.outputs)
        if (std::find(w.entered.begin(), w.entered.end(), o->output.get()) != w.entered.end())
            scale = std::max(scale, o->scale);
    return scale > 0 ? scale : largestScale(w.globals);
}

void onEnter(void* data, wl_surface*, wl_output* output) {
    windowOf(data).entered.push_back(output);
}
void onLeave(void* data, wl_surface*, wl_output* output) {
    std::erase(windowOf(data).entered, output);
}
const wl_surface_listener kSurfaceListener = {onEnter, onLeave};

void onToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                         wl_array* states) {
    WaylandWindow& w = windowOf(data);
    w.askedWidth = width;
    w.askedHeight = height;
    w.askedFullScreen = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
        w.askedFullScreen = w.askedFullScreen || state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN;
}

void onClose(void* data, xdg_toplevel*) {
    pushKey(*windowOf(data).input.keys, closeKey());
}
// Events of later versions than the one bound, never sent.
void onBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void onCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {onToplevelConfigure, onClose, onBounds,
                                                 onCapabilities};

void onPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    windowOf(data).preferredScale = scale;
}
const wp_fractional_scale_v1_listener kFractionalScaleListener = {onPreferredScale};

// Takes the size the compositor asked for: full screen, or a resizable
// window, as asked; otherwise the page's size.
void onShellConfigure(void* data, xdg_surface*, std::uint32_t serial) {
    WaylandWindow& w = windowOf(data);
    const bool asked = w.askedWidth > 0 && w.askedHeight > 0;
    const bool resizable = (w.flags & kWindowResizable) != 0;
    w.fullScreen = w.askedFullScreen;
    w.width = asked && (w.fullScreen || resizable) ? w.askedWidth : kPageWidth;
    w.height = asked && (w.fullScreen || resizable) ? w.askedHeight : kPageHeight;
    w.serial = serial;
    w.configured = true;
    w.ackDue = true;
}
const xdg_surface_listener kShellSurfaceListener = {onShellConfigure};

void onFrameDone(void* data, wl_callback*, std::uint32_t) {
    windowOf(data).frame.reset();
}
const wl_callback_listener kFrameListener = {onFrameDone};

bool makeToplevel(WaylandWindow& w, const std::string& title) {
    w.surface.reset(wl_compositor_create_surface(w.globals.compositor.get()));
    wl_surface_add_listener(w.surface.get(), &kSurfaceListener, &w);
    if (w.globals.fractionalScales) {
        w.viewport.reset(wp_viewporter_get_viewport(w.globals.viewporter.get(), w.surface.get()));
        w.fractional.reset(wp_fractional_scale_manager_v1_get_fractional_scale(
            w.globals.fractionalScales.get(), w.surface.get()));
        wp_fractional_scale_v1_add_listener(w.fractional.get(), &kFractionalScaleListener, &w);
    }
    w.shellSurface.reset(xdg_wm_base_get_xdg_surface(w.globals.shell.get(), w.surface.get()));
    xdg_surface_add_listener(w.shellSurface.get(), &kShellSurfaceListener, &w);
    w.toplevel.reset(xdg_surface_get_toplevel(w.shellSurface.get()));
    xdg_toplevel_add_listener(w.toplevel.get(), &kToplevelListener, &w);
    xdg_toplevel_set_title(w.toplevel.get(), title.c_str());
    xdg_toplevel_set_app_id(w.toplevel.get(), kAppId);
    if ((w.flags & kWindowResizable) == 0) {
        xdg_toplevel_set_min_size(w.toplevel.get(), kPageWidth, kPageHeight);
        xdg_toplevel_set_max_size(w.toplevel.get(), kPageWidth, kPageHeight);
    }
    // The first commit, with no buffer, asks for the first configuration.
    wl_surface_commit(w.surface.get());
    for (int trip = 0; trip < 3 && !w.configured; ++trip)
        if (wl_display_roundtrip(w.display.get()) < 0)
            return false;
    return w.configured;
}

// The buffers the surface's logical size takes: at the fractional scale the
// compositor prefers for the surface where it says one, through the
// viewport, so that the compositor shows each pixel as one of its own;
// otherwise at the whole scale of the output.
BufferShape bufferShape(const WaylandWindow& w) {
    if (w.viewport && w.preferredScale > 0) {
        // The protocol's rounding for a toplevel: halfway away from zero.
        const auto pixels = [&](int logical) {
            return int((std::int64_t{logical} * w.preferredScale + 60) / 120);
        };
        return {pixels(w.width), pixels(w.height), 1, true};
    }
    const int scale = surfaceScale(w);
    return {w.width * scale, w.height * scale, scale, false};
}

// Makes the next buffers of that shape; the page is laid out on the first.
void reshape(WaylandWindow& w, const BufferShape& shape) {
    resizeBuffers(w.buffers, shape.width, shape.height);
    w.shape = shape;
    w.drawnLast = nullptr;
    w.plan = planScale(shape.width, shape.height, (w.flags & kWindowWholeFactors) != 0);
    wl_surface_set_buffer_scale(w.surface.get(), shape.scale);
    if (w.viewport) // -1 x -1: no destination, the buffer's size over its scale
        wp_viewport_set_destination(w.viewport.get(), shape.viewported ? w.width : -1,
                                    shape.viewported ? w.height : -1);
    // Every pixel is opaque: the compositor need not paint what lies below.
    wl_region* opaque = wl_compositor_create_region(w.globals.compositor.get());
    wl_region_add(opaque, 0, 0, w.width, w.height);
    wl_surface_set_opaque_region(w.surface.get(), opaque);
    wl_region_destroy(opaque);
    w.damage.assign(1, Rect{0, 0, shape.width, shape.height});
}

void commit(WaylandWindow& w, ShmBuffer& buffer) {
    if (w.ackDue)
        xdg_surface_ack_configure(w.shellSurface.get(), w.serial);
    w.ackDue = false;
    wl_surface_attach(w.surface.get(), buffer.buffer, 0, 0);
    if (w.damage.size() > kMostDamageRects)
        w.damage.assign(1, Rect{0, 0, w.buffers.width, w.buffers.height});
    for (const Rect& r : w.damage)
        wl_surface_damage_buffer(w.surface.get(), r.x, r.y, r.width, r.height);
    w.damage.clear();
    w.frame.reset(wl_surface_frame(w.surface.get()));
    wl_callback_add_listener(w.frame.get(), &kFrameListener, &w);
    wl_surface_commit(w.surface.get());
    buffer.busy = true;
}

// Has the pass draw straight into the buffer. The first buffer of a size
// gets the page laid out afresh; any other first takes what it lacks from
// the buffer drawn last, so that each change is converted once and copied
// once into each other buffer.
void drawInto(WaylandWindow& w, ShmBuffer& buffer) {
    if (w.drawnLast == nullptr) {
        // WL_SHM_FORMAT_XRGB8888, its unused byte set all the same: Weston
        // 10's screenshots (and any reader that takes it for alpha) read it.
        const PixelFormat xrgb{{16, 8, 0}, {0, 0, 0}, 0xFF000000};
        const DestinationArea area{buffer.pixels,
                                   w.buffers.width,
                                   w.buffers.width,
                                   w.buffers.height,
                                   xrgb,
                                   false,
                                   w.plan.smooth ? &w.plan : nullptr};
        useDestination(w.refresh, area);
        buffer.wholeStale = false;
    } else {
        catchUp(w.buffers, buffer, w.drawnLast->pixels);
        moveDestination(w.refresh, buffer.pixels);
    }
}

// A pass, when the compositor has shown the last one and holds a buffer
// free; otherwise the changes wait on the page, and false.
bool showChanges(WaylandWindow& w, SharedPage& shared) {
    if (!w.configured || w.frame || w.lost)
        return false;
    if (const BufferShape shape = bufferShape(w); shape != w.shape)
        reshape(w, shape);
    ShmBuffer* buffer = freeBuffer(w.buffers, w.globals.shm.get());
    if (buffer == nullptr)
        return false;
    drawInto(w, *buffer);
    refreshPass(w.refresh, shared);
    noteChanged(w.buffers, w.refresh.rects, *buffer);
    w.drawnLast = buffer;
    w.damage.insert(w.damage.end(), w.refresh.rects.begin(), w.refresh.rects.end());
    if (w.damage.empty() && !w.ackDue)
        return true;
    commit(w, *buffer);
    return true;
}

void toggleFullScreen(WaylandWindow& w) {
    if (w.fullScreen)
        xdg_toplevel_unset_fullscreen(w.toplevel.get());
    else
        xdg_toplevel_set_fullscreen(w.toplevel.get(), nullptr);
}

// Waits until the compositor sends something, an end signal comes or the
// monotonic clock reads `until` (ns), and handles what the compositor sent.
// A broken connection (the compositor gone) is a close request.
void takeEvents(WaylandWindow& w, KeyQueue& keys, std::int64_t until) {
    wl_display* d = w.display.get();
    bool broken = false;
    while (!broken && wl_display_prepare_read(d) != 0)
        broken = wl_display_dispatch_pending(d) < 0;
    if (!broken) {
        wl_display_flush(d); // a full socket takes the rest at a later pass
        const std::int64_t wait = std::max<std::int64_t>(0, until - monotonicNanoseconds());
        const timespec timeout{time_t(wait / 1'000'000'000), long(wait % 1'000'000'000)};
        const sigset_t none = noSignals(); // end signals only during the wait
        pollfd ready{wl_display_get_fd(d), POLLIN, 0};
        if (ppoll(&ready, 1, &timeout, &none) > 0)
            broken = wl_display_read_events(d) < 0;
        else
            wl_display_cancel_read(d);
    }
    if (broken || wl_display_dispatch_pending(d) < 0 || wl_display_get_error(d) != 0) {
        if (!w.lost)
            pushKey(keys, closeKey());
        w.lost = true;
        return;
    }
    if (w.input.fullScreenAsked)
        toggleFullScreen(w);
    w.input.fullScreenAsked = false;
}

} // namespace

bool waylandWanted() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && *driver != '\0' && std::strstr(driver, "wayland") == nullptr)
        return false;
    return waylandSession();
}

WaylandWindowPtr openWaylandWindow(std::uint32_t flags, const std::string& title, KeyQueue& keys) {
    WaylandWindowPtr w(new WaylandWindow);
    w->flags = flags;
    w->input.keys = &keys;
    w->display.reset(wl_display_connect(nullptr));
    if (!w->display || !bindGlobals(w->display.get(), w->globals))
        return nullptr;
    if (w->globals.seat)
        listenToSeat(w->input, w->globals.seat.get(), keys);
    if (wl_display_roundtrip(w->display.get()) < 0 || !makeToplevel(*w, title))
        return nullptr;
    return w;
}

// Passes on the grid of display/pass_loop.h, the wait between them ending
// early on the compositor's events. A pass that comes due while the
// compositor still shows the last one runs as soon as its frame callback
// comes: at the next tick it would often miss the compositor's next repaint,
// and passes would come at half the output's refresh.
void serveWaylandWindow(WaylandWindow& w, SharedPage& shared, KeyQueue& keys) {
    if (w.flags & kWindowRaisedPriority)
        raiseThreadPriority();
    std::int64_t nextPass = monotonicNanoseconds();
    bool owed = false; // a pass came due and has not run
    while (!keys.anyQueued.load(std::memory_order_acquire)) {
        takeEvents(w, keys, nextPass);
        if (takeEndSignal())
            pushKey(keys, closeKey());
        const std::int64_t now = monotonicNanoseconds();
        if (now >= nextPass) {
            owed = true;
            const std::int64_t due = nextPass + kPassNanoseconds;
            nextPass = due > now ? due : now + kPassNanoseconds;
        }
        if (owed)
            owed = !showChanges(w, shared);
    }
}

} // namespace digitloom
