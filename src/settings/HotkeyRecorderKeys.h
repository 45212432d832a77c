#pragma once

// From a key press to the accelerator text the hotkey settings send to the process. The key
// is taken by where it sits on the keyboard (its scan code), so the same key gives the same
// text whatever the layout and whatever modifiers change the character it types: Shift+1 is
// "Shift+1", not "Shift+!".

#include <QString>
#include <Qt>

namespace kelu::settings
{

// How the window system numbers the keys in QKeyEvent::nativeScanCode().
enum class ScanCodes {
    None,    // unknown: the Qt key is used instead
    Evdev,   // X11 and Wayland: the Linux input code plus 8
    Windows, // set-1 scan codes, with 0x100 for the keys Windows reports as extended
};

// What the running window system uses.
ScanCodes scanCodesOfThisSystem();

struct RecordedKey {
    enum class Kind {
        Cancel,      // Escape: recording ends without a change
        Modifier,    // a modifier alone: recording goes on
        Unsupported, // a key no hotkey is made of here: the numpad, media and system keys
        Accelerator,
    };
    Kind kind = Kind::Unsupported;
    QString accelerator; // with Kind::Accelerator: "Ctrl+Alt+Shift+Super+K"

    friend bool operator==(const RecordedKey&, const RecordedKey&) = default;
};

// The keys: letters, digits, F1 to F24, Space, Enter, Tab, Backspace, Delete, Insert, Home,
// End, PageUp, PageDown, the arrows (Up, Down, Left, Right), Comma, Period, Slash, Minus and
// Equal, with the modifiers held written before them in the order Ctrl, Alt, Shift, Super.
// `nativeScanCode` 0 (a key made up by software) falls back to the Qt key; numpad keys give
// nothing either way.
RecordedKey recordKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode, ScanCodes codes);

} // namespace kelu::settings
