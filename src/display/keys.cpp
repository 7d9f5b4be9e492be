/*
 * Turns key presses and typed text into key texts and passes them between threads through a small
 * ring. translatePress looks presses up in two tables, while printable characters come through
 * translateText, which decodes UTF-8 and maps it to code page 437. The two share KeyTranslation,
 * so a press must be handed in before the text it causes. pushKey and pollKey change the ring and
 * its atomic mirror under the mutex.
 */
#include "display/keys.h"

#include <algorithm>

namespace digitloom {
namespace {

// Unicode code points of code page 437 characters 128-255.
constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The key table. An extended key yields character 255 and its PC scan-code
// character; F10 and Pause are left out on purpose: they yield nothing. The
// keypad doubles as a second set of cursor keys without Num Lock; with it,
// its digits arrive as text.
struct ExtendedKey {
    Key key;
    std::uint8_t scanChar;
    // True for entries that apply only while Num Lock is off.
    bool keypad = false;
};
// Keypad 5 has no entry, so its press yields nothing even without Num Lock.
constexpr ExtendedKey kExtendedKeys[] = {
    {Key::up, 'H'},
    {Key::down, 'P'},
    {Key::left, 'K'},
    {Key::right, 'M'},
    {Key::home, 'G'},
    {Key::end, 'O'},
    {Key::pageUp, 'I'},
    {Key::pageDown, 'Q'},
    {Key::insert, 'R'},
    {Key::del, 'S'},
    {Key::f1, ';'},
    {Key::f2, '<'},
    {Key::f3, '='},
    {Key::f4, '>'},
    {Key::f5, '?'},
    {Key::f6, '@'},
    {Key::f7, 'A'},
    {Key::f8, 'B'},
    {Key::f9, 'C'},
    {Key::f11, 133},
    {Key::f12, 134},
    {Key::keypad8, 'H', true},
    {Key::keypad2, 'P', true},
    {Key::keypad4, 'K', true},
    {Key::keypad6, 'M', true},
    {Key::keypad7, 'G', true},
    {Key::keypad1, 'O', true},
    {Key::keypad9, 'I', true},
    {Key::keypad3, 'Q', true},
    {Key::keypad0, 'R', true},
    {Key::keypadPeriod, 'S', true},
};

// Keys that yield a control character, which text input never carries.
struct ControlKey {
    Key key;
    std::uint8_t character;
};
constexpr ControlKey kControlKeys[] = {
    {Key::enter, 13}, {Key::keypadEnter, 13}, {Key::escape, 27}, {Key::backspace, 8}, {Key::tab, 9},
};

// What a press yields by itself (Alt aside): a control character, Ctrl+letter
// as characters 1-26, an extended key, or nothing.
KeyText keyTextFor(const KeyPress& press) {
    for (const ControlKey& c : kControlKeys)
        if (c.key == press.key)
            return characterKey(c.character);
    // A plain letter gives an empty result because it also arrives as text and would otherwise be
    // queued twice. With Ctrl, 'c' gives 99 - 97 + 1 = 3.
    if (press.key == Key::letter)
        return press.ctrl && press.letter >= 'a' && press.letter <= 'z'
                   ? characterKey(static_cast<std::uint8_t>(press.letter - 'a' + 1))
                   : KeyText{};
    // With Num Lock on, keypad 8 matches no entry and falls through to the empty result, leaving
    // its digit to the text path; with it off, the result is 255, 'H'.
    for (const ExtendedKey& e : kExtendedKeys)
        if (e.key == press.key && !(e.keypad && press.numLock))
            return extendedKey(e.scanChar);
    return {};
}

// Decodes one code point from UTF-8 and advances text; malformed input gives
// U+FFFD, which has no code page 437 character.
char32_t nextCodePoint(const char*& text) {
    // The lead byte is consumed unconditionally, so text must not stand at the terminator.
    const auto lead = static_cast<unsigned char>(*text++);
    if (lead < 0x80)
        return lead;
    // A continuation byte (0x80 to 0xBF) cannot start a character and gives -1.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0)
        return 0xFFFD;
    // The mask keeps the lead's payload bits: 0x1F for one extra byte, 0x0F for two, 0x07 for
    // three. For the bytes C3 A9, C3 leaves 3, and 3 << 6 | 0x29 gives U+00E9.
    char32_t cp = lead & (0x3F >> extra);
    for (; extra > 0; --extra) {
        const auto next = static_cast<unsigned char>(*text);
        // The offending byte stays unread, so the next call starts with it. The terminator fails
        // this test too, which keeps a cut-off sequence from reading past the end of the string.
        if ((next & 0xC0) != 0x80)
            return 0xFFFD;
        cp = cp << 6 | (next & 0x3F);
        ++text;
    }
    return cp;
}

} // namespace

KeyText characterKey(std::uint8_t c) {
    return KeyText{{c, 0}, 1};
}
KeyText extendedKey(std::uint8_t scanChar) {
    return KeyText{{255, scanChar}, 2};
}

void pushKey(KeyQueue& queue, KeyText key) {
    std::lock_guard hold(queue.mutex);
    // Dropping the oldest frees the slot the new key takes: with head 0 and count 15, head becomes
    // 1 and count 14, and the key goes to (1 + 14) % 15 = 0.
    if (queue.count == KeyQueue::kCapacity) {
        queue.head = (queue.head + 1) % KeyQueue::kCapacity;
        --queue.count;
    }
    queue.ring[static_cast<std::size_t>((queue.head + queue.count) % KeyQueue::kCapacity)] = key;
    ++queue.count;
    queue.waiting.store(queue.count, std::memory_order_release);
    // pollKey does not reset this, so it stays true after the queue has been emptied.
    queue.anyQueued.store(true, std::memory_order_release);
}

KeyText pollKey(KeyQueue& queue) {
    if (queue.waiting.load(std::memory_order_acquire) == 0)
        return {};
    std::lock_guard hold(queue.mutex);
    // The load above was made without the lock, so the count is checked again now that it cannot
    // change.
    if (queue.count == 0)
        return {};
    const KeyText key = queue.ring[static_cast<std::size_t>(queue.head)];
    queue.head = (queue.head + 1) % KeyQueue::kCapacity;
    --queue.count;
    queue.waiting.store(queue.count, std::memory_order_release);
    return key;
}

std::uint8_t toCodePage437(char32_t codePoint) {
    if (codePoint >= 0x20 && codePoint < 0x7F)
        return static_cast<std::uint8_t>(codePoint);
    // The position in the table gives the character: U+00E9 is at position 2 and becomes 130.
    // Control characters and U+FFFD are not in it and end as '?'.
    const auto* found = std::find(std::begin(kUpperHalf), std::end(kUpperHalf), codePoint);
    if (found != std::end(kUpperHalf))
        return static_cast<std::uint8_t>(128 + (found - std::begin(kUpperHalf)));
    return '?';
}

bool translatePress(KeyTranslation& state, const KeyPress& press, KeyQueue& queue) {
    // Assigned on every press, not just set with Alt: an Alt press that no text followed would
    // otherwise swallow the text of the next key.
    state.dropNextText = press.alt;
    if (press.alt) {
        const bool enter = press.key == Key::enter || press.key == Key::keypadEnter;
        // Repeats are excluded so that holding Alt+Enter asks for one toggle only.
        return enter && !press.repeat;
    }
    if (const KeyText text = keyTextFor(press); !text.empty())
        pushKey(queue, text);
    return false;
}

void translateText(KeyTranslation& state, const char* utf8, KeyQueue& queue) {
    if (state.dropNextText) {
        // One Alt press drops one call's text, whole, however many characters it holds.
        state.dropNextText = false;
        return;
    }
    // Testing for the terminator before each call meets nextCodePoint's precondition, and since
    // each call advances by at least one byte, malformed text also comes to an end.
    for (const char* text = utf8; *text != '\0';)
        pushKey(queue, characterKey(toCodePage437(nextCodePoint(text))));
}

} // namespace digitloom
