// The keyboard of a Wayland seat: its keymap and key events, turned into
// keys for the program (display/xkb_keys.h). Pointers and touch are not
// listened to: nothing here answers to them.
#pragma once

#include "display/keys.h"
#include "display/wayland_globals.h"
#include "display/xkb_keys.h"

namespace digitloom {

struct WaylandInput {
    KeyQueue* keys = nullptr;
    WaylandPtr<wl_keyboard> keyboard; // while the seat has one
    XkbKeyboard xkb;
    KeyTranslation translation;
    bool fullScreenAsked = false; // Alt+Enter came; whoever acts on it clears it
};

// Listens to the seat's keyboard from now on, queueing its keys on keys.
void listenToSeat(WaylandInput& input, wl_seat* seat, KeyQueue& keys);

} // namespace digitloom
