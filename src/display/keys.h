// The keyboard as the program sees it: key texts of one or two characters, a
// short queue of them, and the translation of window events into key texts.
//
// A character key is one code page 437 character. An extended key is
// character 255 followed by its PC scan-code character (cursor up: 255, 'H').
// A request to close the window is the extended key 255, 'k'.
#pragma once

#include <SDL_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace digitloom {

struct KeyText {
    std::array<std::uint8_t, 2> chars{};
    int length = 0;

    bool empty() const { return length == 0; }
    friend bool operator==(const KeyText&, const KeyText&) = default;
};

KeyText characterKey(std::uint8_t c);
KeyText extendedKey(std::uint8_t scanChar);
inline constexpr std::uint8_t kCloseScanChar = 'k';

// Filled by the thread that reads events, emptied by the program's thread.
// At most 15 keys wait; a sixteenth drops the oldest.
struct KeyQueue {
    static constexpr int kCapacity = 15;

    std::mutex mutex;
    std::array<KeyText, kCapacity> ring;
    int head = 0;  // oldest waiting key
    int count = 0; // guarded by mutex
    // Mirrors count so that the program's per-value poll needs no lock while
    // the queue is empty, which is almost always.
    std::atomic<int> waiting{0};
    // Whether any key has ever been queued; the program ends on its first key.
    std::atomic<bool> anyQueued{false};
};

void pushKey(KeyQueue& queue, KeyText key);
// The oldest waiting key, or an empty text; never waits.
KeyText popKey(KeyQueue& queue);

// Translation state carried from one event to the next: a key pressed with
// Alt yields nothing, and neither does the text input the system sends after it.
struct KeyTranslation {
    bool dropNextText = false;
};

// Queues the keys an event yields. Returns true when the event asks for the
// full-screen toggle (Alt+Enter, repeats excluded).
bool translateEvent(KeyTranslation& state, const SDL_Event& event, KeyQueue& queue);

// The code page 437 character for a Unicode code point ('?' when it has none).
std::uint8_t toCodePage437(char32_t codePoint);

} // namespace digitloom
