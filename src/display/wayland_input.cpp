/*
 * Turns a seat's keyboard events into queued keys. listenToSeat hooks the seat; its capability
 * events create or drop the keyboard, whose keymap and modifier events update the xkb state that
 * later key presses are translated with. The handlers share one WaylandInput through the
 * listeners' data pointer, so it must stay at its address while they can fire.
 */
#include "display/wayland_input.h"

#include <sys/mman.h>
#include <unistd.h>

namespace digitloom {
namespace {

WaylandInput& inputOf(void* data) {
    return *static_cast<WaylandInput*>(data);
}

// The keymap comes as a descriptor of a file of `size` bytes holding its
// text, null-terminated.
void onKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            useKeymap(inputOf(data).xkb, static_cast<const char*>(text));
            munmap(text, size);
        }
    }
    // The descriptor is ours to close, even when the format is not used or the mapping fails.
    close(fd);
}

// Unused events still need a handler: libwayland aborts on a null listener entry.
void onEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void onLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}

void onKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
           std::uint32_t state) {
    WaylandInput& input = inputOf(data);
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED &&
        translateKeyDown(input.xkb, input.translation, key, *input.keys))
        input.fullScreenAsked = true;
}

void onModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                 std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    setModifiers(inputOf(data).xkb, depressed, latched, locked, group);
}

void onRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener = {onKeymap, onEnter,     onLeave,
                                                onKey,    onModifiers, onRepeatInfo};

void onCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    WaylandInput& input = inputOf(data);
    const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    // Capabilities may be announced again, so an existing keyboard is kept. With pointer 1 and
    // keyboard 2, a mask of 3 creates it and a later 1 destroys it.
    if (hasKeyboard && !input.keyboard) {
        input.keyboard.reset(wl_seat_get_keyboard(seat));
        wl_keyboard_add_listener(input.keyboard.get(), &kKeyboardListener, &input);
    } else if (!hasKeyboard) {
        input.keyboard.reset();
    }
}

void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {onCapabilities, onSeatName};

} // namespace

void listenToSeat(WaylandInput& input, wl_seat* seat, KeyQueue& keys) {
    // Set before any event is dispatched, since onKey dereferences it.
    input.keys = &keys;
    wl_seat_add_listener(seat, &kSeatListener, &input);
}

} // namespace digitloom
