/*
 * Turns evdev key codes into queued key presses and typed text by way of an xkbcommon state.
 * useKeymap must succeed first: until then setModifiers does nothing and translateKeyDown returns
 * false. After that setModifiers keeps the state's modifiers and layout current, and
 * translateKeyDown reads that state for each press, first for the keysym and modifiers and then
 * for the text.
 */
#include "display/xkb_keys.h"

#include <array>

namespace digitloom {
namespace {

// Without Num Lock the keypad's keys give their cursor keysyms (KP_End for
// 1, ...), which name the same keys.
constexpr NamedCode<xkb_keysym_t> kNamedSyms[] = {
    {XKB_KEY_Return, Key::enter},
    {XKB_KEY_KP_Enter, Key::keypadEnter},
    {XKB_KEY_Escape, Key::escape},
    {XKB_KEY_BackSpace, Key::backspace},
    {XKB_KEY_Tab, Key::tab},
    {XKB_KEY_ISO_Left_Tab, Key::tab},
    {XKB_KEY_Up, Key::up},
    {XKB_KEY_Down, Key::down},
    {XKB_KEY_Left, Key::left},
    {XKB_KEY_Right, Key::right},
    {XKB_KEY_Home, Key::home},
    {XKB_KEY_End, Key::end},
    {XKB_KEY_Prior, Key::pageUp},
    {XKB_KEY_Next, Key::pageDown},
    {XKB_KEY_Insert, Key::insert},
    {XKB_KEY_Delete, Key::del},
    {XKB_KEY_KP_0, Key::keypad0},
    {XKB_KEY_KP_Insert, Key::keypad0},
    {XKB_KEY_KP_Decimal, Key::keypadPeriod},
    {XKB_KEY_KP_Delete, Key::keypadPeriod},
    {XKB_KEY_KP_End, Key::keypad1},
    {XKB_KEY_KP_Down, Key::keypad2},
    {XKB_KEY_KP_Next, Key::keypad3},
    {XKB_KEY_KP_Left, Key::keypad4},
    {XKB_KEY_KP_Begin, Key::keypad5},
    {XKB_KEY_KP_Right, Key::keypad6},
    {XKB_KEY_KP_Home, Key::keypad7},
    {XKB_KEY_KP_Up, Key::keypad8},
    {XKB_KEY_KP_Prior, Key::keypad9},
};

Key keyOfSym(xkb_keysym_t sym) {
    return keyOfCode<xkb_keysym_t>(sym, XKB_KEY_a, XKB_KEY_F1, XKB_KEY_KP_1, kNamedSyms);
}

bool active(xkb_state* state, const char* modifier) {
    // The call gives -1 when the keymap has no modifier of that name, so only a result above 0
    // counts as held.
    return xkb_state_mod_name_is_active(state, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
}

// Text as SDL reports typed text: printable characters only. Control
// characters (Enter's, Ctrl+letter's) come from the key table instead.
bool printable(const std::array<char, 64>& text) {
    for (const char c : text) {
        if (c == '\0')
            return text[0] != '\0';
        // Unsigned, so that the bytes of a UTF-8 character beyond ASCII, 0x80 and up, compare
        // above 0x20 and pass; as a signed char they would be negative and turned away.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return false;
}

} // namespace

bool useKeymap(XkbKeyboard& k, const char* text) {
    if (!k.context)
        k.context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!k.context)
        return false;
    std::unique_ptr<xkb_keymap, XkbDeleter> keymap(xkb_keymap_new_from_string(
        k.context.get(), text, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return false;
    std::unique_ptr<xkb_state, XkbDeleter> state(xkb_state_new(keymap.get()));
    if (!state)
        return false;
    // Both are replaced only here, after every step that can fail. The new state has no modifiers
    // held until the next setModifiers.
    k.keymap = std::move(keymap);
    k.state = std::move(state);
    return true;
}

void setModifiers(XkbKeyboard& k, std::uint32_t depressed, std::uint32_t latched,
                  std::uint32_t locked, std::uint32_t group) {
    // The two zeros are the depressed and latched layouts; group goes in as the locked one.
    if (k.state)
        xkb_state_update_mask(k.state.get(), depressed, latched, locked, 0, 0, group);
}

KeyPress keyPressOfSym(xkb_keysym_t sym, bool alt, bool ctrl, bool numLock) {
    KeyPress press;
    // With Shift or Caps Lock the A key's keysym is 0x41, below XKB_KEY_a; lowered it is 0x61. For
    // c, 0x63, the letter below is then 'a' + 2.
    sym = xkb_keysym_to_lower(sym);
    press.key = keyOfSym(sym);
    if (press.key == Key::letter)
        press.letter = static_cast<char>('a' + (sym - XKB_KEY_a));
    press.alt = alt;
    press.ctrl = ctrl;
    press.numLock = numLock;
    return press; // never a repeat: the compositor sends none, and this program makes none
}

bool translateKeyDown(XkbKeyboard& k, KeyTranslation& translation, std::uint32_t evdevCode,
                      KeyQueue& queue) {
    if (!k.state)
        return false;
    // XKB numbers keys as X does: the evdev code plus 8.
    const xkb_keycode_t code = evdevCode + 8;
    xkb_state* state = k.state.get();
    const KeyPress press =
        keyPressOfSym(xkb_state_key_get_one_sym(state, code), active(state, XKB_MOD_NAME_ALT),
                      active(state, XKB_MOD_NAME_CTRL), active(state, XKB_MOD_NAME_NUM));
    const bool toggle = translatePress(translation, press, queue);
    std::array<char, 64> text{};
    // Ctrl+C comes out here as the byte 0x03, which printable turns away, so that only the press
    // queued above stands for it.
    xkb_state_key_get_utf8(state, code, text.data(), text.size());
    if (printable(text))
        translateText(translation, text.data(), queue);
    return toggle;
}

} // namespace digitloom
