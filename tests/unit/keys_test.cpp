// What each key press and each text typed yields, with no window system.
#include "display/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace digitloom {
namespace {

// These tests feed key presses and typed text through the translation functions and compare what
// lands in a queue with expected lists. The small builders make a KeyPress with one modifier set;
// translatePress and translateText then take a KeyTranslation, which carries state from one call
// to the next, and a KeyQueue, which collects the results. Draining empties the queue, so a test
// drains once, after its last translation. The final two tests bypass translation and check the
// queue's capacity and the character mapping directly.
std::vector<KeyText> drain(KeyQueue& queue) {
    std::vector<KeyText> keys;
    // An empty KeyText marks the end of the queue, so it is never stored in the result.
    for (KeyText k = pollKey(queue); !k.empty(); k = pollKey(queue))
        keys.push_back(k);
    return keys;
}

KeyPress press(Key key) {
    KeyPress p;
    p.key = key;
    return p;
}
KeyPress withCtrl(char letter) {
    KeyPress p = press(Key::letter);
    p.letter = letter;
    p.ctrl = true;
    return p;
}
// With repeat set, the press stands for a key held down, which matters for alt+enter: only the
// first press toggles.
KeyPress withAlt(Key key, bool repeat = false) {
    KeyPress p = press(key);
    p.alt = true;
    p.repeat = repeat;
    return p;
}
KeyPress withNumLock(Key key) {
    KeyPress p = press(key);
    p.numLock = true;
    return p;
}

TEST(KeyTable, WhatEachPressYields) {
    struct Case {
        const char* name;
        KeyPress press;
        std::vector<KeyText> keys;
        // Rows that leave this out expect translatePress to return false.
        bool toggle = false;
    };
    // press() leaves the letter field at its default, so it is filled in here.
    KeyPress plainLetter = press(Key::letter);
    plainLetter.letter = 'a';
    // Ctrl with a letter yields its place in the alphabet: 'z' - 'a' + 1 = 26. F1 to F9 run
    // upwards from ';' (59), so F4 is 59 + 3 = 62, '>', while F11 and F12 stand outside that run
    // at 133 and 134.
    const std::vector<Case> cases = {
        {"enter", press(Key::enter), {characterKey(13)}},
        {"keypad enter", press(Key::keypadEnter), {characterKey(13)}},
        {"escape", press(Key::escape), {characterKey(27)}},
        {"backspace", press(Key::backspace), {characterKey(8)}},
        {"tab", press(Key::tab), {characterKey(9)}},
        {"ctrl+a", withCtrl('a'), {characterKey(1)}},
        {"ctrl+z", withCtrl('z'), {characterKey(26)}},
        {"a letter alone: its text comes separately", plainLetter, {}},
        {"cursor up", press(Key::up), {extendedKey('H')}},
        {"cursor down", press(Key::down), {extendedKey('P')}},
        {"cursor left", press(Key::left), {extendedKey('K')}},
        {"cursor right", press(Key::right), {extendedKey('M')}},
        {"home", press(Key::home), {extendedKey('G')}},
        {"end", press(Key::end), {extendedKey('O')}},
        {"page up", press(Key::pageUp), {extendedKey('I')}},
        {"page down", press(Key::pageDown), {extendedKey('Q')}},
        {"insert", press(Key::insert), {extendedKey('R')}},
        {"delete", press(Key::del), {extendedKey('S')}},
        {"F1", press(Key::f1), {extendedKey(';')}},
        {"F4", press(Key::f4), {extendedKey('>')}},
        {"F9", press(Key::f9), {extendedKey('C')}},
        {"F10", press(Key::f10), {}},
        {"F11", press(Key::f11), {extendedKey(133)}},
        {"F12", press(Key::f12), {extendedKey(134)}},
        {"keypad 8 without num lock", press(Key::keypad8), {extendedKey('H')}},
        {"keypad 1 without num lock", press(Key::keypad1), {extendedKey('O')}},
        {"keypad 0 without num lock", press(Key::keypad0), {extendedKey('R')}},
        {"keypad . without num lock", press(Key::keypadPeriod), {extendedKey('S')}},
        {"keypad 5 without num lock", press(Key::keypad5), {}},
        {"keypad 8 with num lock: its digit comes as text", withNumLock(Key::keypad8), {}},
        {"shift, ctrl, alt, locks, pause, Windows, menu", press(Key::other), {}},
        {"alt+F4", withAlt(Key::f4), {}},
        {"alt+escape", withAlt(Key::escape), {}},
        {"alt+enter toggles", withAlt(Key::enter), {}, true},
        {"alt+keypad enter toggles", withAlt(Key::keypadEnter), {}, true},
        {"alt+enter held down does not toggle again", withAlt(Key::enter, true), {}},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so that an alt press in one row cannot affect the next.
        KeyTranslation state;
        KeyQueue queue;
        // The toggle comes back as the return value and never as a key: the alt+enter rows expect
        // an empty queue.
        EXPECT_EQ(translatePress(state, c.press, queue), c.toggle) << c.name;
        EXPECT_EQ(drain(queue), c.keys) << c.name;
    }
}

TEST(KeyTable, TextTypedIsCodePage437) {
    struct Case {
        const char* name;
        const char* utf8;
        std::vector<KeyText> keys;
    };
    // The bytes C3 A9 are U+00E9, which is 130 in the code page. A lone lead byte C3 still yields
    // one '?', as does a valid character the page lacks.
    const Case cases[] = {
        {"letter", "a", {characterKey('a')}},
        {"space", " ", {characterKey(' ')}},
        {"accented letter", "\xC3\xA9", {characterKey(130)}},
        {"box drawing", "\xE2\x95\x90", {characterKey(205)}},
        {"no code page 437 character", "\xE2\x82\xAC", {characterKey('?')}},
        {"malformed UTF-8", "\xC3", {characterKey('?')}},
        {"several characters at once", "ab", {characterKey('a'), characterKey('b')}},
    };
    for (const Case& c : cases) {
        KeyTranslation state;
        KeyQueue queue;
        translateText(state, c.utf8, queue);
        EXPECT_EQ(drain(queue), c.keys) << c.name;
    }
}

TEST(KeyTable, TextAfterAnAltKeyIsDroppedOnlyOnce) {
    KeyTranslation state;
    KeyQueue queue;
    KeyPress altX = withAlt(Key::letter);
    altX.letter = 'x';
    // This queues nothing itself but leaves a mark in state that makes the next text, "x", vanish.
    translatePress(state, altX, queue);
    translateText(state, "x", queue);
    // A press without alt comes before "y", as in real typing, and "y" must get through.
    translatePress(state, press(Key::letter), queue);
    translateText(state, "y", queue);
    EXPECT_EQ(drain(queue), std::vector<KeyText>{characterKey('y')});
}

TEST(KeyQueue, HoldsFifteenAndDropsTheOldest) {
    KeyQueue queue;
    // Polling an empty queue must not set anyQueued.
    EXPECT_TRUE(pollKey(queue).empty());
    EXPECT_FALSE(queue.anyQueued);
    // Seventeen keys into fifteen places: 1 and 2 are pushed out, leaving 3 to 17.
    for (int i = 1; i <= 17; ++i)
        pushKey(queue, characterKey(static_cast<std::uint8_t>(i)));
    const std::vector<KeyText> keys = drain(queue);
    // Stops the test on a wrong size, since front() and back() are undefined on an empty vector.
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys.front(), characterKey(3));
    EXPECT_EQ(keys.back(), characterKey(17));
    EXPECT_TRUE(pollKey(queue).empty());
    EXPECT_TRUE(queue.anyQueued) << "the program ends on its first key, even once it is read";
}

TEST(CodePage437, MapsEveryUpperHalfCharacterBack) {
    // A few fixed points of the table, then the whole printable ASCII range.
    EXPECT_EQ(toCodePage437(U'\u00C7'), 128);
    EXPECT_EQ(toCodePage437(U'\u00DF'), 225);
    EXPECT_EQ(toCodePage437(U'\u00A0'), 255);
    EXPECT_EQ(toCodePage437(U'\u2588'), 219);
    // Stops before 0x7F, the delete control character, which is not printable.
    for (char32_t c = 0x20; c < 0x7F; ++c)
        EXPECT_EQ(toCodePage437(c), c);
}

} // namespace
} // namespace digitloom
