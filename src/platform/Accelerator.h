#pragma once

#include <QFlags>
#include <QString>
#include <QStringView>
#include <optional>

namespace kelu::platform
{

enum class Modifier : unsigned { Ctrl = 1, Alt = 2, Shift = 4, Super = 8 };
Q_DECLARE_FLAGS(Modifiers, Modifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(Modifiers)

// A key combination as the operating systems take it: the modifiers and one key, named by
// its X11 keysym, its Windows virtual-key code and where it sits on a PC keyboard (its Linux
// input code, which X servers with evdev keycodes show plus 8). One table holds all three,
// so every text this layer reads can be registered on either system.
struct KeyCombination {
    Modifiers modifiers;
    quint32 keysym = 0;
    quint32 virtualKey = 0;
    // For keyboard maps that do not carry the keysym at all: F13 to F24 are media keys in
    // the usual X maps, a Cyrillic layout has no Latin letters.
    quint32 inputCode = 0;

    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// Reads an accelerator: tokens joined by "+", modifiers first and exactly one key last.
// Tokens are matched without regard to ASCII letter case and surrounding blanks.
// Modifiers: Ctrl, Control, CommandOrControl, CmdOrCtrl; Alt, Option; Shift; Super, Meta,
// Cmd, Command, Win. Keys: letters (A or KeyA), digits (1 or Digit1), F1 to F24, Space,
// Enter (Return), Tab, Backspace, Delete (Del), Insert, Home, End, PageUp, PageDown, the
// arrows (Up or ArrowUp …), Escape (Esc), punctuation by name or sign (Comma ",", Period ".",
// Slash "/", Minus "-", Equal "=", Semicolon ";", Quote "'", Backquote "`", Backslash "\",
// BracketLeft "[", BracketRight "]"), the numpad (Numpad0 to Numpad9 or Num0 to Num9,
// NumpadAdd, NumpadSubtract, NumpadMultiply, NumpadDivide, NumpadDecimal, each also as
// Num…), PrintScreen, ScrollLock and Pause. Anything else, an empty token or a modifier in
// the key's place, gives none.
std::optional<KeyCombination> parseAccelerator(QStringView text);

// The text with only its ASCII letters lower-cased: accelerators are compared this way, and
// a wider folding would let look-alike letters (the Kelvin sign for K) pass as key names.
QString asciiLower(QStringView text);

} // namespace kelu::platform
