// Windows' key messages as the key table reads them (display/keys.h): the
// press of WM_KEYDOWN and WM_SYSKEYDOWN, and the text of WM_CHAR. The same
// table as on X: what a press yields, and that Alt, Shift, Ctrl, F10 and any
// key held with Alt yield nothing, is decided there alone.
#pragma once

#include "display/keys.h"

#include <cstdint>

namespace digitloom {

// What Windows says about a key press beside its virtual-key code.
struct Win32KeyState {
    std::int64_t flags = 0; // the message's lParam: bit 24 extended, bit 30 held before
    bool alt = false, ctrl = false, numLock = false;
};

// The press of virtual-key code vk. AltGr, which Windows reports as Ctrl and
// Alt together, counts as neither: what it types comes as text.
KeyPress keyPressOfMessage(std::uint32_t vk, const Win32KeyState& state);

// Queues the character of one WM_CHAR UTF-16 unit; the control characters
// (Enter, Escape, Ctrl+letter, ...) come from their presses instead, and a
// surrogate half, which has no code page 437 character, queues '?'.
void translateCharMessage(KeyTranslation& state, std::uint32_t unit, KeyQueue& queue);

} // namespace digitloom
