// Reading accelerators into what X11 and Windows register: every spelling of a key lands on
// the same key, on both systems and by its place on the keyboard.
#include "platform/Accelerator.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kelu::platform;

namespace
{

TEST(Accelerator, SpellingsOfTheSameCombinationMeanTheSameKeys)
{
    // Each pair must give one and the same combination: blanks around the parts and letter case do
    // not count, and a modifier named twice counts once. Cmd and Command alone mean the same as
    // Super and Win, while CmdOrCtrl and CommandOrControl mean Ctrl.
    const struct {
        const char* a;
        const char* b;
    } cases[] = {
        {"Ctrl+Alt+Space", " control + OPTION + space "},
        {"Ctrl+Shift+A", "CmdOrCtrl+shift+KeyA"},
        {"CommandOrControl+B", "Ctrl+b"},
        {"Super+1", "Meta+Digit1"},
        {"Cmd+1", "Win+1"},
        {"Command+1", "Super+1"},
        {"Alt+Return", "Alt+Enter"},
        {"Ctrl+ArrowUp", "Ctrl+Up"},
        {"Ctrl+Del", "Ctrl+Delete"},
        {"Ctrl+Esc", "Ctrl+Escape"},
        {"Ctrl+Comma", "Ctrl+,"},
        {"Ctrl+Backslash", "Ctrl+\\"},
        {"Ctrl+Num5", "Ctrl+Numpad5"},
        {"Ctrl+NumAdd", "Ctrl+NumpadAdd"},
        {"Ctrl+Ctrl+N", "Control+N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const auto a = parseAccelerator(QString::fromLatin1(c.a));
        // Two refused spellings would compare equal as empty optionals, so the first has to parse
        // before the comparison means anything.
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(parseAccelerator(QString::fromLatin1(c.b)), a);
    }
}

TEST(Accelerator, KeysForEachSystem)
{
    const Modifiers all = Modifier::Ctrl | Modifier::Alt | Modifier::Shift | Modifier::Super;
    const struct {
        const char* text;
        // Modifiers, X11 keysym, Windows virtual key and input code, in this order. For a letter
        // the keysym is the lower-case code and the virtual key the upper-case one: N gives 0x6e
        // and 0x4e. Input codes follow no such pattern and jump within a series: F10 is 68 but F11
        // is 87, and F12 is 88 but F13 is 183.
        KeyCombination expected;
    } cases[] = {
        {"Ctrl+Shift+Alt+Super+N", {all, 0x6e, 0x4e, 49}},
        // The letters by their row on the keyboard: the first and last of each.
        {"Alt+Q", {Modifier::Alt, 0x71, 0x51, 16}},
        {"Alt+P", {Modifier::Alt, 0x70, 0x50, 25}},
        {"Alt+A", {Modifier::Alt, 0x61, 0x41, 30}},
        {"Alt+L", {Modifier::Alt, 0x6c, 0x4c, 38}},
        {"Alt+Z", {Modifier::Alt, 0x7a, 0x5a, 44}},
        {"Alt+M", {Modifier::Alt, 0x6d, 0x4d, 50}},
        {"Alt+1", {Modifier::Alt, 0x31, 0x31, 2}},
        {"Alt+0", {Modifier::Alt, 0x30, 0x30, 11}},
        {"Alt+F1", {Modifier::Alt, 0xffbe, 0x70, 59}},
        {"Alt+F10", {Modifier::Alt, 0xffc7, 0x79, 68}},
        {"Alt+F11", {Modifier::Alt, 0xffc8, 0x7a, 87}},
        {"Alt+F12", {Modifier::Alt, 0xffc9, 0x7b, 88}},
        {"Alt+F13", {Modifier::Alt, 0xffca, 0x7c, 183}},
        {"Alt+F24", {Modifier::Alt, 0xffd5, 0x87, 194}},
        {"Alt+Numpad0", {Modifier::Alt, 0xffb0, 0x60, 82}},
        {"Alt+Numpad1", {Modifier::Alt, 0xffb1, 0x61, 79}},
        {"Alt+Numpad9", {Modifier::Alt, 0xffb9, 0x69, 73}},
        {"Alt+PageDown", {Modifier::Alt, 0xff56, 0x22, 109}},
        {"Alt+Slash", {Modifier::Alt, 0x2f, 0xbf, 53}},
        {"Alt+Equal", {Modifier::Alt, 0x3d, 0xbb, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseAccelerator(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value());
        // Compared field by field, so that a failure tells which system's value is wrong.
        EXPECT_EQ(parsed->modifiers, c.expected.modifiers);
        EXPECT_EQ(parsed->keysym, c.expected.keysym);
        EXPECT_EQ(parsed->virtualKey, c.expected.virtualKey);
        EXPECT_EQ(parsed->inputCode, c.expected.inputCode);
    }
}

TEST(Accelerator, WhatIsNotOneModifierListAndOneKeyIsRefused)
{
    for (const char* text :
         {"", "+", "Ctrl+", "+N", "Ctrl++N", "Ctrl+Alt", "N+Ctrl", "Ctrl+N+M", "Hyper+N", "Ctrl+Hyper",
          "Ctrl+F0", "Ctrl+F25", "Ctrl+AB", "Ctrl+Ä", "Ctrl+\u212a", "Ctrl+Key", "Ctrl+Num"}) {
        SCOPED_TRACE(text);
        // Read as UTF-8 because two of the texts hold characters outside ASCII. One is the Kelvin
        // sign U+212A, whose Unicode lower case is a plain k: folding case before checking for
        // ASCII would accept it as the key K.
        EXPECT_FALSE(parseAccelerator(QString::fromUtf8(text)).has_value());
    }
}

} // namespace
