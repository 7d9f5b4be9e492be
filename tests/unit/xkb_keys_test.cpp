// A Wayland keyboard's key events as the key table sees them: each keysym
// names the right KeyPress, and presses through a real keymap (us, as
// xkeyboard-config describes it) queue what SDL's events queue on X.
#include "display/xkb_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace digitloom {
namespace {

TEST(XkbKeys, KeysymsNameTheirKeyPress) {
    struct Case {
        xkb_keysym_t sym;
        Key key;
    };
    // KP_End and KP_Prior are what keypad 1 and 9 send with Num Lock off; they must name the same
    // keys as the digits do.
    const Case cases[] = {
        {XKB_KEY_a, Key::letter},       {XKB_KEY_Z, Key::letter},
        {XKB_KEY_F1, Key::f1},          {XKB_KEY_F12, Key::f12},
        {XKB_KEY_KP_1, Key::keypad1},   {XKB_KEY_KP_9, Key::keypad9},
        {XKB_KEY_KP_End, Key::keypad1}, {XKB_KEY_KP_Prior, Key::keypad9},
        {XKB_KEY_KP_0, Key::keypad0},   {XKB_KEY_KP_Enter, Key::keypadEnter},
        {XKB_KEY_Return, Key::enter},   {XKB_KEY_Up, Key::up},
        {XKB_KEY_Delete, Key::del},     {XKB_KEY_Shift_L, Key::other},
        {XKB_KEY_Alt_L, Key::other},    {XKB_KEY_Caps_Lock, Key::other},
        {XKB_KEY_Pause, Key::other},    {XKB_KEY_space, Key::other},
        {XKB_KEY_1, Key::other},        {XKB_KEY_F13, Key::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyPressOfSym(c.sym, false, false, false).key, c.key) << c.sym;
    // The letter is held in lower case even when the keysym is the capital.
    EXPECT_EQ(keyPressOfSym(XKB_KEY_Z, false, true, false).letter, 'z');
}

// The us keymap, and evdev codes of its keys.
constexpr std::uint32_t kQ = 16, kEnter = 28, kA = 30, kShift = 42, kAlt = 56, kCtrl = 29;

// A keyboard with its translation state and queue, set up through the same calls for each test, so
// that a press runs from evdev code to queued key text.
struct UsKeyboard {
    XkbKeyboard keyboard;
    KeyTranslation translation;
    KeyQueue queue;

    UsKeyboard() {
        keyboard.context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        // useKeymap takes a keymap as text, so the named layout is compiled and written out again.
        // Compiling it needs the xkeyboard-config data on the machine.
        std::unique_ptr<xkb_keymap, XkbDeleter> keymap(
            xkb_keymap_new_from_names(keyboard.context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        // libxkbcommon allocates this string with malloc and leaves it to the caller, hence
        // std::free.
        std::unique_ptr<char, decltype(&std::free)> text(
            xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
        EXPECT_TRUE(useKeymap(keyboard, text.get()));
    }
    // Holds these modifier keys, as the compositor reports them.
    void hold(const std::vector<std::uint32_t>& codes) {
        // XKB keycodes are evdev codes plus 8: Shift, 42, is key 50 in the keymap.
        for (const std::uint32_t code : codes)
            xkb_state_update_key(keyboard.state.get(), code + 8, XKB_KEY_DOWN);
        const auto mask = [&](xkb_state_component c) {
            return xkb_state_serialize_mods(keyboard.state.get(), c);
        };
        // libxkbcommon keeps states driven by key presses apart from states driven by modifier
        // masks, so the presses serve to work out a mask, which is then given to a new state.
        std::unique_ptr<xkb_state, XkbDeleter> fresh(xkb_state_new(keyboard.keymap.get()));
        // Must be read before the state is replaced, because the lambda looks at whichever state
        // the keyboard holds.
        const std::uint32_t depressed = mask(XKB_STATE_MODS_DEPRESSED);
        keyboard.state = std::move(fresh);
        setModifiers(keyboard, depressed, 0, 0, 0);
    }
    bool press(std::uint32_t code) { return translateKeyDown(keyboard, translation, code, queue); }
    std::vector<KeyText> queued() {
        std::vector<KeyText> keys;
        // An empty key text means an empty queue, so this drains it and the next check sees later
        // presses alone.
        for (KeyText k = pollKey(queue); !k.empty(); k = pollKey(queue))
            keys.push_back(k);
        return keys;
    }
};

TEST(XkbKeys, PressesQueueTheirTextOrControlCharacter) {
    UsKeyboard k;
    EXPECT_FALSE(k.press(kQ));
    EXPECT_EQ(k.queued(), std::vector<KeyText>{characterKey('q')});
    k.hold({kShift});
    EXPECT_FALSE(k.press(kShift));
    EXPECT_TRUE(k.queued().empty()) << "Shift alone yields nothing";
    k.press(kQ);
    EXPECT_EQ(k.queued(), std::vector<KeyText>{characterKey('Q')});
    k.hold({kCtrl});
    k.press(kA);
    // Ctrl turns a letter into its place in the alphabet, so A gives 1. Comparing the whole list
    // also shows that no plain 'a' was queued beside it.
    EXPECT_EQ(k.queued(), std::vector<KeyText>{characterKey(1)}) << "Ctrl+A, once";
    k.hold({});
    k.press(kEnter);
    EXPECT_EQ(k.queued(), std::vector<KeyText>{characterKey(13)});
}

TEST(XkbKeys, AltEnterAsksForFullScreenAndAltKeysYieldNothing) {
    UsKeyboard k;
    k.hold({kAlt});
    EXPECT_TRUE(k.press(kEnter));
    EXPECT_FALSE(k.press(kQ));
    // One check covers both presses: Alt+Enter answers through its return value, and Alt+Q returns
    // false and is dropped.
    EXPECT_TRUE(k.queued().empty());
}

} // namespace
} // namespace digitloom
