// The keyboard as the program sees it: key texts of one or two characters, a
// short queue of them, and the table that says what each key press yields.
// Pure: the window system's events are turned into KeyPress records and
// text elsewhere (display/sdl_events.h).
//
// A character key is one code page 437 character. An extended key is
// character 255 followed by its PC scan-code character (cursor up: 255, 'H').
// A request to close the window is the extended key 255, 'k'.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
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
inline KeyText closeKey() {
    return extendedKey(kCloseScanChar);
}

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
KeyText pollKey(KeyQueue& queue);

// The keys whose press yields a key text of its own. Characters typed come as
// text instead (translateText), letters included; a letter key's press
// matters only with Ctrl.
enum class Key : std::uint8_t {
    other, // yields nothing: Shift, Ctrl, Alt, lock keys, Windows, menu, Pause, F10, ...
    letter,
    enter,
    keypadEnter,
    escape,
    backspace,
    tab,
    up,
    down,
    left,
    right,
    home,
    end,
    pageUp,
    pageDown,
    insert,
    del,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    keypad0,
    keypad1,
    keypad2,
    keypad3,
    keypad4,
    keypad5,
    keypad6,
    keypad7,
    keypad8,
    keypad9,
    keypadPeriod,
};

// The key a windowing system's key code names, where letters, F1-F12 and
// keypad 1-9 are runs of consecutive codes from `a`, `f1` and `keypad1` (as
// in SDL's key codes and X's keysyms) and other keys are named one by one.
template <class Code> struct NamedCode {
    Code code;
    Key key;
};
template <class Code, std::size_t N>
Key keyOfCode(Code code, Code a, Code f1, Code keypad1, const NamedCode<Code> (&named)[N]) {
    if (code >= a && code - a < 26)
        return Key::letter;
    if (code >= f1 && code - f1 < 12)
        return static_cast<Key>(int(Key::f1) + int(code - f1));
    if (code >= keypad1 && code - keypad1 < 9)
        return static_cast<Key>(int(Key::keypad1) + int(code - keypad1));
    for (const NamedCode<Code>& n : named)
        if (n.code == code)
            return n.key;
    return Key::other;
}

struct KeyPress {
    Key key = Key::other;
    char letter = 0; // 'a' ... 'z' when key is Key::letter
    bool alt = false, ctrl = false, numLock = false;
    bool repeat = false; // sent again while the key is held
};

// Carried from one event to the next: a key pressed with Alt yields nothing,
// and neither does the text the system sends after it.
struct KeyTranslation {
    bool dropNextText = false;
};

// Queues what a press yields. Returns true when it asks for the full-screen
// toggle (Alt+Enter, repeats excluded).
bool translatePress(KeyTranslation& state, const KeyPress& press, KeyQueue& queue);

// Queues one character key for each character of text typed (UTF-8).
void translateText(KeyTranslation& state, const char* utf8, KeyQueue& queue);

// The code page 437 character for a Unicode code point ('?' when it has none).
std::uint8_t toCodePage437(char32_t codePoint);

} // namespace digitloom
