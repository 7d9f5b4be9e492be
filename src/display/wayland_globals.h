// A Wayland connection and the compositor's globals the window needs: the
// compositor, shared memory, the shell (xdg-shell), the seat where there is
// one, the outputs with their scales, and where the compositor offers them
// the viewporter and fractional scales (a scale of the desktop such as 1.25,
// which a surface can be drawn at only through both). Every object is
// destroyed by its owner (WaylandDeleter), the connection last.
#pragma once

#include <fractional-scale-v1-client-protocol.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace digitloom {

struct WaylandDeleter {
    void operator()(wl_display* p) const { wl_display_disconnect(p); }
    void operator()(wl_registry* p) const { wl_registry_destroy(p); }
    void operator()(wl_compositor* p) const { wl_compositor_destroy(p); }
    void operator()(wl_shm* p) const { wl_shm_destroy(p); }
    void operator()(wl_seat* p) const { wl_seat_destroy(p); }
    void operator()(wl_keyboard* p) const { wl_keyboard_destroy(p); }
    void operator()(wl_output* p) const { wl_output_destroy(p); }
    void operator()(wl_surface* p) const { wl_surface_destroy(p); }
    void operator()(wl_callback* p) const { wl_callback_destroy(p); }
    void operator()(xdg_wm_base* p) const { xdg_wm_base_destroy(p); }
    void operator()(xdg_surface* p) const { xdg_surface_destroy(p); }
    void operator()(xdg_toplevel* p) const { xdg_toplevel_destroy(p); }
    void operator()(wp_viewporter* p) const { wp_viewporter_destroy(p); }
    void operator()(wp_viewport* p) const { wp_viewport_destroy(p); }
    void operator()(wp_fractional_scale_manager_v1* p) const {
        wp_fractional_scale_manager_v1_destroy(p);
    }
    void operator()(wp_fractional_scale_v1* p) const { wp_fractional_scale_v1_destroy(p); }
};
template <class T> using WaylandPtr = std::unique_ptr<T, WaylandDeleter>;

struct WaylandOutput {
    WaylandPtr<wl_output> output;
    std::uint32_t name = 0; // the registry's
    int scale = 1;          // the whole factor of its pixels over logical ones
};

struct WaylandGlobals {
    WaylandPtr<wl_registry> registry;
    WaylandPtr<wl_compositor> compositor;
    WaylandPtr<wl_shm> shm;
    WaylandPtr<xdg_wm_base> shell;
    WaylandPtr<wl_seat> seat; // none on a compositor without input (a kiosk, a headless one)
    // Both, or neither: one is no use without the other.
    WaylandPtr<wp_viewporter> viewporter;
    WaylandPtr<wp_fractional_scale_manager_v1> fractionalScales;
    std::vector<std::unique_ptr<WaylandOutput>> outputs;
};

// Binds the globals (a round trip). The objects' first events (the outputs'
// scales, the seat's capabilities) come with the next round trip, to
// whatever listens by then. False when the compositor lacks a global the
// window cannot do without.
bool bindGlobals(wl_display* display, WaylandGlobals& globals);

// The largest scale among the outputs, or 1.
int largestScale(const WaylandGlobals& globals);

} // namespace digitloom
