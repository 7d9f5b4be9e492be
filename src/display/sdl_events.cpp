#include "display/sdl_events.h"

namespace digitloom {
namespace {

Key keyOf(SDL_Keycode code) {
    if (code >= SDLK_a && code <= SDLK_z)
        return Key::letter;
    if (code >= SDLK_F1 && code <= SDLK_F12)
        return static_cast<Key>(int(Key::f1) + (code - SDLK_F1));
    if (code >= SDLK_KP_1 && code <= SDLK_KP_9)
        return static_cast<Key>(int(Key::keypad1) + (code - SDLK_KP_1));
    switch (code) {
    case SDLK_RETURN:
        return Key::enter;
    case SDLK_KP_ENTER:
        return Key::keypadEnter;
    case SDLK_ESCAPE:
        return Key::escape;
    case SDLK_BACKSPACE:
        return Key::backspace;
    case SDLK_TAB:
        return Key::tab;
    case SDLK_UP:
        return Key::up;
    case SDLK_DOWN:
        return Key::down;
    case SDLK_LEFT:
        return Key::left;
    case SDLK_RIGHT:
        return Key::right;
    case SDLK_HOME:
        return Key::home;
    case SDLK_END:
        return Key::end;
    case SDLK_PAGEUP:
        return Key::pageUp;
    case SDLK_PAGEDOWN:
        return Key::pageDown;
    case SDLK_INSERT:
        return Key::insert;
    case SDLK_DELETE:
        return Key::del;
    case SDLK_KP_0:
        return Key::keypad0;
    case SDLK_KP_PERIOD:
        return Key::keypadPeriod;
    default:
        return Key::other;
    }
}

} // namespace

KeyPress keyPressOf(const SDL_KeyboardEvent& event) {
    const SDL_Keycode code = event.keysym.sym;
    const std::uint16_t mods = event.keysym.mod;
    KeyPress press;
    press.key = keyOf(code);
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
