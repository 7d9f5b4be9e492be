// A Wayland keyboard in the keyboard's terms (display/keys.h): the keymap the
// compositor sends, read with libxkbcommon, turns each key event into a
// KeyPress and the text the key types, as SDL's events do on X.
#pragma once

#include "display/keys.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <string>

namespace digitloom {

struct XkbDeleter {
    void operator()(xkb_context* p) const { xkb_context_unref(p); }
    void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
    void operator()(xkb_state* p) const { xkb_state_unref(p); }
};

struct XkbKeyboard {
    std::unique_ptr<xkb_context, XkbDeleter> context;
    std::unique_ptr<xkb_keymap, XkbDeleter> keymap;
    std::unique_ptr<xkb_state, XkbDeleter> state; // null until a keymap is read
};

// Takes a keymap in XKB's text form (as the compositor sends it); false,
// keeping the one before, when it cannot be read.
bool useKeymap(XkbKeyboard& keyboard, const char* text);

// The modifiers and layout the compositor reports as in force.
void setModifiers(XkbKeyboard& keyboard, std::uint32_t depressed, std::uint32_t latched,
                  std::uint32_t locked, std::uint32_t group);

// The key a keysym names, with the modifiers held; letters by their
// lower-case keysym.
KeyPress keyPressOfSym(xkb_keysym_t sym, bool alt, bool ctrl, bool numLock);

// Queues the keys a press of the key with this evdev code yields: its
// KeyPress, then the printable text it types. True when it asks for the
// full-screen toggle.
bool translateKeyDown(XkbKeyboard& keyboard, KeyTranslation& translation, std::uint32_t evdevCode,
                      KeyQueue& queue);

} // namespace digitloom
