/*
 * Collects the compositor's globals into one WaylandGlobals. bindGlobals asks for the registry and
 * makes one round trip, during which onGlobal binds the interfaces it knows and passes over the
 * rest. Later registry events reach the same struct, so it must stay at its address while the
 * registry lives. Each output's listener records its scale for largestScale.
 */
#include "display/wayland_globals.h"

#include <algorithm>
#include <cstring>

namespace digitloom {
namespace {

template <class T>
WaylandPtr<T> bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
                   std::uint32_t offered, std::uint32_t wanted) {
    // Binding above the offered version is a protocol error, so the lower one is taken: with 4
    // wanted, an offer of 6 binds 4 and an offer of 3 binds 3.
    return WaylandPtr<T>(
        static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted))));
}

void onPing(void*, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener kShellListener = {onPing};

// libwayland aborts on an event whose listener entry is null, so events of no interest get empty
// handlers.
void onGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t) {}
void onMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void onDone(void*, wl_output*) {}
void onScale(void* data, wl_output*, std::int32_t factor) {
    static_cast<WaylandOutput*>(data)->scale = std::max(1, int(factor));
}
void onName(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {onGeometry, onMode, onDone, onScale, onName, onName};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto& g = *static_cast<WaylandGlobals*>(data);
    const auto is = [&](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    // Versions: wl_surface 4 for damage in buffer pixels; wl_output 2 for scales.
    if (is(wl_compositor_interface)) {
        g.compositor = bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
    } else if (is(wl_shm_interface)) {
        g.shm = bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    } else if (is(xdg_wm_base_interface)) {
        g.shell = bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(g.shell.get(), &kShellListener, nullptr);
    } else if (is(wl_seat_interface) && !g.seat) {
        // The first seat is kept; a further one matches no later branch and is ignored.
        g.seat = bind<wl_seat>(registry, name, wl_seat_interface, version, 1);
    } else if (is(wp_viewporter_interface)) {
        g.viewporter = bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
    } else if (is(wp_fractional_scale_manager_v1_interface)) {
        g.fractionalScales = bind<wp_fractional_scale_manager_v1>(
            registry, name, wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (is(wl_output_interface)) {
        auto output = std::make_unique<WaylandOutput>();
        output->output = bind<wl_output>(registry, name, wl_output_interface, version, 2);
        output->name = name;
        wl_output_add_listener(output->output.get(), &kOutputListener, output.get());
        g.outputs.push_back(std::move(output));
    }
}

void onGlobalRemoved(void* data, wl_registry*, std::uint32_t name) {
    auto& outputs = static_cast<WaylandGlobals*>(data)->outputs;
    // A removed global is told by number alone, so the number kept at binding finds the output;
    // for another kind of global nothing matches.
    std::erase_if(outputs, [&](const auto& o) { return o->name == name; });
}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemoved};

} // namespace

bool bindGlobals(wl_display* display, WaylandGlobals& g) {
    g.registry.reset(wl_display_get_registry(display));
    if (!g.registry)
        return false;
    wl_registry_add_listener(g.registry.get(), &kRegistryListener, &g);
    // The globals advertised so far have been through onGlobal when this returns; an output's
    // scale, sent in answer to its bind, can come later.
    if (wl_display_roundtrip(display) < 0)
        return false;
    // Each is kept only with the other, so finding one set means both are.
    if (!g.viewporter || !g.fractionalScales) {
        g.viewporter.reset();
        g.fractionalScales.reset();
    }
    return g.compositor && g.shm && g.shell;
}

int largestScale(const WaylandGlobals& g) {
    int scale = 1;
    for (const auto& o : g.outputs)
        scale = std::max(scale, o->scale);
    return scale;
}

} // namespace digitloom
