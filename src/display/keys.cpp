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

// PC scan-code characters of the extended keys; 0 for keys that yield nothing
// or come as text. F10 and Pause are left out on purpose: they yield nothing.
std::uint8_t scanCharFor(SDL_Keycode key, std::uint16_t mods) {
    switch (key) {
    case SDLK_UP:
        return 'H';
    case SDLK_DOWN:
        return 'P';
    case SDLK_LEFT:
        return 'K';
    case SDLK_RIGHT:
        return 'M';
    case SDLK_HOME:
        return 'G';
    case SDLK_END:
        return 'O';
    case SDLK_PAGEUP:
        return 'I';
    case SDLK_PAGEDOWN:
        return 'Q';
    case SDLK_INSERT:
        return 'R';
    case SDLK_DELETE:
        return 'S';
    case SDLK_F11:
        return 133;
    case SDLK_F12:
        return 134;
    default:
        break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F9)
        return static_cast<std::uint8_t>(';' + (key - SDLK_F1));
    // Without Num Lock the keypad is a second set of cursor keys; with it, its
    // digits arrive as text.
    if (!(mods & KMOD_NUM)) {
        switch (key) {
        case SDLK_KP_8:
            return 'H';
        case SDLK_KP_2:
            return 'P';
        case SDLK_KP_4:
            return 'K';
        case SDLK_KP_6:
            return 'M';
        case SDLK_KP_7:
            return 'G';
        case SDLK_KP_1:
            return 'O';
        case SDLK_KP_9:
            return 'I';
        case SDLK_KP_3:
            return 'Q';
        case SDLK_KP_0:
            return 'R';
        case SDLK_KP_PERIOD:
            return 'S';
        default:
            break;
        }
    }
    return 0;
}

// Keys that yield a control character, which text input never carries.
KeyText controlKey(SDL_Keycode key, std::uint16_t mods) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return characterKey(13);
    case SDLK_ESCAPE:
        return characterKey(27);
    case SDLK_BACKSPACE:
        return characterKey(8);
    case SDLK_TAB:
        return characterKey(9);
    default:
        break;
    }
    if ((mods & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z)
        return characterKey(static_cast<std::uint8_t>(key - SDLK_a + 1));
    return {};
}

// Decodes one code point from UTF-8 and advances text; malformed input gives
// U+FFFD, which has no code page 437 character.
char32_t nextCodePoint(const char*& text) {
    const auto lead = static_cast<unsigned char>(*text++);
    if (lead < 0x80)
        return lead;
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0)
        return 0xFFFD;
    char32_t cp = lead & (0x3F >> extra);
    for (; extra > 0; --extra) {
        const auto next = static_cast<unsigned char>(*text);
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
    if (queue.count == KeyQueue::kCapacity) {
        queue.head = (queue.head + 1) % KeyQueue::kCapacity;
        --queue.count;
    }
    queue.ring[static_cast<std::size_t>((queue.head + queue.count) % KeyQueue::kCapacity)] = key;
    ++queue.count;
    queue.waiting.store(queue.count, std::memory_order_release);
    queue.anyQueued.store(true, std::memory_order_release);
}

KeyText popKey(KeyQueue& queue) {
    if (queue.waiting.load(std::memory_order_acquire) == 0)
        return {};
    std::lock_guard hold(queue.mutex);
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
    const auto* found = std::find(std::begin(kUpperHalf), std::end(kUpperHalf), codePoint);
    if (found != std::end(kUpperHalf))
        return static_cast<std::uint8_t>(128 + (found - std::begin(kUpperHalf)));
    return '?';
}

bool translateEvent(KeyTranslation& state, const SDL_Event& event, KeyQueue& queue) {
    switch (event.type) {
    case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        const std::uint16_t mods = event.key.keysym.mod;
        state.dropNextText = (mods & KMOD_ALT) != 0;
        if (mods & KMOD_ALT) {
            const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
            return enter && !event.key.repeat;
        }
        if (const KeyText control = controlKey(key, mods); !control.empty())
            pushKey(queue, control);
        else if (const std::uint8_t scan = scanCharFor(key, mods); scan != 0)
            pushKey(queue, extendedKey(scan));
        return false;
    }
    case SDL_TEXTINPUT: {
        if (state.dropNextText) {
            state.dropNextText = false;
            return false;
        }
        for (const char* text = event.text.text; *text != '\0';)
            pushKey(queue, characterKey(toCodePage437(nextCodePoint(text))));
        return false;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            pushKey(queue, extendedKey(kCloseScanChar));
        return false;
    case SDL_QUIT:
        pushKey(queue, extendedKey(kCloseScanChar));
        return false;
    default:
        return false;
    }
}

} // namespace digitloom
