// SDL's events in the keyboard's terms (display/keys.h): key presses become
// KeyPress records, typed text and close requests become key texts.
#pragma once

#include "display/keys.h"

#include <SDL_events.h>

namespace digitloom {

// The key an SDL key event names, with the modifiers held.
KeyPress keyPressOf(const SDL_KeyboardEvent& event);

// Queues the keys an event yields. Returns true when it asks for the
// full-screen toggle.
bool translateEvent(KeyTranslation& state, const SDL_Event& event, KeyQueue& queue);

} // namespace digitloom
