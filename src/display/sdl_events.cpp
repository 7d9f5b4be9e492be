/*
 * Turns SDL events into the keyboard's own records. A key press is looked up, packed with its
 * modifiers into a KeyPress and handed to translatePress, whose result answers the full-screen
 * question; typed text goes to translateText with the same KeyTranslation, and closing the window
 * or quitting queues closeKey. Other events change nothing and return false.
 */
#include "display/sdl_events.h"

namespace digitloom {
namespace {

constexpr NamedCode<SDL_Keycode> kNamedKeys[] = {
    {SDLK_RETURN, Key::enter},
    {SDLK_KP_ENTER, Key::keypadEnter},
    {SDLK_ESCAPE, Key::escape},
    {SDLK_BACKSPACE, Key::backspace},
    {SDLK_TAB, Key::tab},
    {SDLK_UP, Key::up},
    {SDLK_DOWN, Key::down},
    {SDLK_LEFT, Key::left},
    {SDLK_RIGHT, Key::right},
    {SDLK_HOME, Key::home},
    {SDLK_END, Key::end},
    {SDLK_PAGEUP, Key::pageUp},
    {SDLK_PAGEDOWN, Key::pageDown},
    {SDLK_INSERT, Key::insert},
    {SDLK_DELETE, Key::del},
    {SDLK_KP_0, Key::keypad0},
    {SDLK_KP_PERIOD, Key::keypadPeriod},
};

Key keyOf(SDL_Keycode code) {
    // The three codes start SDL's runs of letters, function keys and keypad digits; keypad 0 is in
    // the table because SDL numbers it after keypad 9.
    return keyOfCode(code, SDL_Keycode(SDLK_a), SDL_Keycode(SDLK_F1), SDL_Keycode(SDLK_KP_1),
                     kNamedKeys);
}

} // namespace

KeyPress keyPressOf(const SDL_KeyboardEvent& event) {
    const SDL_Keycode code = event.keysym.sym;
    const std::uint16_t mods = event.keysym.mod;
    KeyPress press;
    press.key = keyOf(code);
    // Only a letter fills press.letter: SDLK_a + 2 gives 'c'.
    if (press.key == Key::letter)
        press.letter = static_cast<char>('a' + (code - SDLK_a));
    press.alt = (mods & KMOD_ALT) != 0;
    press.ctrl = (mods & KMOD_CTRL) != 0;
    press.numLock = (mods & KMOD_NUM) != 0;
    press.repeat = event.repeat != 0;
    return press;
}

bool translateEvent(KeyTranslation& state, const SDL_Event& event, KeyQueue& queue) {
    switch (event.type) {
    case SDL_KEYDOWN:
        return translatePress(state, keyPressOf(event.key), queue);
    case SDL_TEXTINPUT:
        translateText(state, event.text.text, queue);
        return false;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            pushKey(queue, closeKey());
        return false;
    case SDL_QUIT:
        pushKey(queue, closeKey());
        return false;
    default:
        return false;
    }
}

} // namespace digitloom
