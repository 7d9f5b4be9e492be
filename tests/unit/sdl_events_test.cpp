// SDL's events as the key table sees them: each key SDL names becomes the
// right KeyPress, and text, close requests and quitting become key texts.
#include "display/sdl_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace digitloom {
namespace {

// Starts from a zeroed event, so the scancode, window and timestamp are 0 and a test varies just
// the symbol, the modifiers and the repeat flag.
SDL_Event keyDown(SDL_Keycode key, Uint16 mods = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mods;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

TEST(SdlEvents, KeysNameTheirKeyPress) {
    struct Case {
        SDL_Keycode code;
        Key key;
    };
    // The ends of the runs of consecutive codes, a few named keys, and keys
    // that must name nothing.
    const Case cases[] = {
        {SDLK_a, Key::letter},     {SDLK_z, Key::letter},
        {SDLK_F1, Key::f1},        {SDLK_F9, Key::f9},
        {SDLK_F10, Key::f10},      {SDLK_F12, Key::f12},
        {SDLK_KP_1, Key::keypad1}, {SDLK_KP_9, Key::keypad9},
        {SDLK_KP_0, Key::keypad0}, {SDLK_KP_ENTER, Key::keypadEnter},
        {SDLK_RETURN, Key::enter}, {SDLK_UP, Key::up},
        {SDLK_DELETE, Key::del},   {SDLK_LSHIFT, Key::other},
        {SDLK_LALT, Key::other},   {SDLK_CAPSLOCK, Key::other},
        {SDLK_PAUSE, Key::other},  {SDLK_SPACE, Key::other},
        {SDLK_1, Key::other},      {SDLK_F13, Key::other},
    };
    // Only the key field is compared here; the letter, modifier and repeat fields have their own
    // checks below.
    for (const Case& c : cases)
        EXPECT_EQ(keyPressOf(keyDown(c.code).key).key, c.key) << SDL_GetKeyName(c.code);

    // SDL gives left and right modifiers separate bits, so the right-hand Ctrl and Alt used here
    // fail a translation that looks at the left bits alone.
    const KeyPress ctrlZ = keyPressOf(keyDown(SDLK_z, KMOD_RCTRL).key);
    EXPECT_EQ(ctrlZ.letter, 'z');
    EXPECT_TRUE(ctrlZ.ctrl);
    const KeyPress altEnter = keyPressOf(keyDown(SDLK_RETURN, KMOD_RALT, true).key);
    EXPECT_TRUE(altEnter.alt);
    EXPECT_TRUE(altEnter.repeat);
    EXPECT_TRUE(keyPressOf(keyDown(SDLK_KP_8, KMOD_NUM).key).numLock);
}

TEST(SdlEvents, TextClosingAndQuittingBecomeKeys) {
    // The vector zeroes its events, so fields not set below are 0.
    std::vector<SDL_Event> events(4);
    events[0].type = SDL_TEXTINPUT;
    // These two bytes are é in UTF-8; the key expected for them is 130, its place in code page
    // 437.
    std::strcpy(events[0].text.text, "\xC3\xA9");
    events[1].type = SDL_WINDOWEVENT;
    events[1].window.event = SDL_WINDOWEVENT_CLOSE;
    events[2].type = SDL_QUIT;
    events[3].type = SDL_MOUSEBUTTONDOWN;
    KeyTranslation state;
    KeyQueue queue;
    for (const SDL_Event& e : events)
        EXPECT_FALSE(translateEvent(state, e, queue));
    // Keys come out in the order the events went in. The window's close and the quit each queue
    // their own close key, and the mouse button adds none, so the fourth poll is empty.
    EXPECT_EQ(pollKey(queue), characterKey(130));
    EXPECT_EQ(pollKey(queue), closeKey());
    EXPECT_EQ(pollKey(queue), closeKey());
    EXPECT_TRUE(pollKey(queue).empty());

    // Alt+Enter is reported by the return value alone and leaves the queue empty.
    EXPECT_TRUE(translateEvent(state, keyDown(SDLK_RETURN, KMOD_LALT), queue));
    EXPECT_TRUE(pollKey(queue).empty());
}

} // namespace
} // namespace digitloom
