#include "display/win32_keys.h"

#include <windows.h>

namespace digitloom {
namespace {

// The six navigation keys and the cursor keys come twice on a PC keyboard:
// the keys of their own (extended) and the keypad's without Num Lock.
struct NavigationKey {
    std::uint32_t vk;
    Key own, keypad;
};
constexpr NavigationKey kNavigationKeys[] = {
    {VK_UP, Key::up, Key::keypad8},         {VK_DOWN, Key::down, Key::keypad2},
    {VK_LEFT, Key::left, Key::keypad4},     {VK_RIGHT, Key::right, Key::keypad6},
    {VK_HOME, Key::home, Key::keypad7},     {VK_END, Key::end, Key::keypad1},
    {VK_PRIOR, Key::pageUp, Key::keypad9},  {VK_NEXT, Key::pageDown, Key::keypad3},
    {VK_INSERT, Key::insert, Key::keypad0}, {VK_DELETE, Key::del, Key::keypadPeriod},
};

constexpr std::int64_t kExtendedBit = std::int64_t{1} << 24;
constexpr std::int64_t kHeldBeforeBit = std::int64_t{1} << 30;

// Letters, F1-F12 and keypad 0-9 are runs of consecutive codes in both.
Key keyOf(std::uint32_t vk, bool extended) {
    if (vk >= 'A' && vk <= 'Z')
        return Key::letter;
    if (vk >= VK_F1 && vk <= VK_F12)
        return static_cast<Key>(int(Key::f1) + int(vk - VK_F1));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return static_cast<Key>(int(Key::keypad0) + int(vk - VK_NUMPAD0));
    for (const NavigationKey& n : kNavigationKeys)
        if (n.vk == vk)
            return extended ? n.own : n.keypad;
    switch (vk) {
    case VK_RETURN:
        return extended ? Key::keypadEnter : Key::enter;
    case VK_ESCAPE:
        return Key::escape;
    case VK_BACK:
        return Key::backspace;
    case VK_TAB:
        return Key::tab;
    case VK_DECIMAL:
        return Key::keypadPeriod;
    default:
        return Key::other;
    }
}

} // namespace

KeyPress keyPressOfMessage(std::uint32_t vk, const Win32KeyState& state) {
    KeyPress press;
    press.key = keyOf(vk, (state.flags & kExtendedBit) != 0);
    if (press.key == Key::letter)
        press.letter = static_cast<char>('a' + (vk - 'A'));
    const bool altGr = state.alt && state.ctrl;
    press.alt = state.alt && !altGr;
    press.ctrl = state.ctrl && !altGr;
    press.numLock = state.numLock;
    press.repeat = (state.flags & kHeldBeforeBit) != 0;
    return press;
}

void translateCharMessage(KeyTranslation& state, std::uint32_t unit, KeyQueue& queue) {
    if (unit < 0x20 || unit == 0x7F)
        return;
    const char32_t cp = unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : char32_t(unit);
    // UTF-8, as translateText reads text: one to three bytes for a UTF-16 unit.
    char text[4] = {};
    if (cp < 0x80) {
        text[0] = char(cp);
    } else if (cp < 0x800) {
        text[0] = char(0xC0 | cp >> 6);
        text[1] = char(0x80 | (cp & 0x3F));
    } else {
        text[0] = char(0xE0 | cp >> 12);
        text[1] = char(0x80 | (cp >> 6 & 0x3F));
        text[2] = char(0x80 | (cp & 0x3F));
    }
    translateText(state, text, queue);
}

} // namespace digitloom
