#include "display/keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace digitloom {
namespace {

SDL_Event keyDown(SDL_Keycode key, Uint16 mods = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mods;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event ofType(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

std::vector<KeyText> drain(KeyQueue& queue) {
    std::vector<KeyText> keys;
    for (KeyText k = popKey(queue); !k.empty(); k = popKey(queue))
        keys.push_back(k);
    return keys;
}

struct Case {
    const char* name;
    std::vector<SDL_Event> events; // as the system delivers them for one key press
    std::vector<KeyText> keys;
    bool toggle = false;
};

TEST(TranslateEvent, KeysAsTheProgramSeesThem) {
    const KeyText close = extendedKey('k');
    const std::vector<Case> cases = {
        {"letter", {keyDown(SDLK_a), text("a")}, {characterKey('a')}},
        {"shifted letter", {keyDown(SDLK_a, KMOD_LSHIFT), text("A")}, {characterKey('A')}},
        {"space", {keyDown(SDLK_SPACE), text(" ")}, {characterKey(' ')}},
        {"accented letter in code page 437", {text("\xC3\xA9")}, {characterKey(130)}},
        {"box drawing", {text("\xE2\x95\x90")}, {characterKey(205)}},
        {"no code page 437 character", {text("\xE2\x82\xAC")}, {characterKey('?')}},
        {"malformed UTF-8", {text("\xC3")}, {characterKey('?')}},
        {"several characters at once", {text("ab")}, {characterKey('a'), characterKey('b')}},
        {"enter", {keyDown(SDLK_RETURN)}, {characterKey(13)}},
        {"keypad enter", {keyDown(SDLK_KP_ENTER)}, {characterKey(13)}},
        {"escape", {keyDown(SDLK_ESCAPE)}, {characterKey(27)}},
        {"backspace", {keyDown(SDLK_BACKSPACE)}, {characterKey(8)}},
        {"tab", {keyDown(SDLK_TAB)}, {characterKey(9)}},
        {"ctrl+a", {keyDown(SDLK_a, KMOD_LCTRL)}, {characterKey(1)}},
        {"ctrl+z", {keyDown(SDLK_z, KMOD_RCTRL)}, {characterKey(26)}},
        {"cursor up", {keyDown(SDLK_UP)}, {extendedKey('H')}},
        {"cursor down", {keyDown(SDLK_DOWN)}, {extendedKey('P')}},
        {"cursor left", {keyDown(SDLK_LEFT)}, {extendedKey('K')}},
        {"cursor right", {keyDown(SDLK_RIGHT)}, {extendedKey('M')}},
        {"home", {keyDown(SDLK_HOME)}, {extendedKey('G')}},
        {"end", {keyDown(SDLK_END)}, {extendedKey('O')}},
        {"page up", {keyDown(SDLK_PAGEUP)}, {extendedKey('I')}},
        {"page down", {keyDown(SDLK_PAGEDOWN)}, {extendedKey('Q')}},
        {"insert", {keyDown(SDLK_INSERT)}, {extendedKey('R')}},
        {"delete", {keyDown(SDLK_DELETE)}, {extendedKey('S')}},
        {"F1", {keyDown(SDLK_F1)}, {extendedKey(';')}},
        {"F9", {keyDown(SDLK_F9)}, {extendedKey('C')}},
        {"F11", {keyDown(SDLK_F11)}, {extendedKey(133)}},
        {"F12", {keyDown(SDLK_F12)}, {extendedKey(134)}},
        {"keypad 8 without num lock", {keyDown(SDLK_KP_8)}, {extendedKey('H')}},
        {"keypad 8 with num lock", {keyDown(SDLK_KP_8, KMOD_NUM), text("8")}, {characterKey('8')}},
        {"close request", {windowEvent(SDL_WINDOWEVENT_CLOSE)}, {close}},
        {"quit", {ofType(SDL_QUIT)}, {close}},
        {"F10", {keyDown(SDLK_F10)}, {}},
        {"pause", {keyDown(SDLK_PAUSE)}, {}},
        {"shift", {keyDown(SDLK_LSHIFT, KMOD_LSHIFT)}, {}},
        {"ctrl", {keyDown(SDLK_RCTRL, KMOD_RCTRL)}, {}},
        {"alt", {keyDown(SDLK_LALT, KMOD_LALT)}, {}},
        {"caps lock", {keyDown(SDLK_CAPSLOCK, KMOD_CAPS)}, {}},
        {"num lock", {keyDown(SDLK_NUMLOCKCLEAR)}, {}},
        {"windows key", {keyDown(SDLK_LGUI, KMOD_LGUI)}, {}},
        {"menu key", {keyDown(SDLK_APPLICATION)}, {}},
        {"alt+f4", {keyDown(SDLK_F4, KMOD_LALT)}, {}},
        {"alt+letter and its text", {keyDown(SDLK_x, KMOD_LALT), text("x")}, {}},
        {"alt+enter toggles", {keyDown(SDLK_RETURN, KMOD_RALT)}, {}, true},
        {"alt+enter repeat", {keyDown(SDLK_RETURN, KMOD_LALT, true)}, {}},
        {"mouse", {ofType(SDL_MOUSEBUTTONDOWN), ofType(SDL_MOUSEMOTION)}, {}},
        {"focus",
         {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)},
         {}},
    };
    for (const Case& c : cases) {
        KeyTranslation state;
        KeyQueue queue;
        bool toggled = false;
        for (const SDL_Event& e : c.events)
            toggled |= translateEvent(state, e, queue);
        EXPECT_EQ(drain(queue), c.keys) << c.name;
        EXPECT_EQ(toggled, c.toggle) << c.name;
    }
}

TEST(TranslateEvent, TextAfterAnAltKeyIsDroppedOnlyOnce) {
    KeyTranslation state;
    KeyQueue queue;
    for (const SDL_Event& e : {keyDown(SDLK_x, KMOD_LALT), text("x"), keyDown(SDLK_y), text("y")})
        translateEvent(state, e, queue);
    EXPECT_EQ(drain(queue), std::vector<KeyText>{characterKey('y')});
}

TEST(KeyQueue, HoldsFifteenAndDropsTheOldest) {
    KeyQueue queue;
    EXPECT_TRUE(popKey(queue).empty());
    for (int i = 1; i <= 17; ++i)
        pushKey(queue, characterKey(static_cast<std::uint8_t>(i)));
    const std::vector<KeyText> keys = drain(queue);
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys.front(), characterKey(3));
    EXPECT_EQ(keys.back(), characterKey(17));
    EXPECT_TRUE(popKey(queue).empty());
}

TEST(CodePage437, MapsEveryUpperHalfCharacterBack) {
    // A few fixed points of the table, then the whole printable ASCII range.
    EXPECT_EQ(toCodePage437(U'\u00C7'), 128);
    EXPECT_EQ(toCodePage437(U'\u00DF'), 225);
    EXPECT_EQ(toCodePage437(U'\u00A0'), 255);
    EXPECT_EQ(toCodePage437(U'\u2588'), 219);
    for (char32_t c = 0x20; c < 0x7F; ++c)
        EXPECT_EQ(toCodePage437(c), c);
}

} // namespace
} // namespace digitloom
