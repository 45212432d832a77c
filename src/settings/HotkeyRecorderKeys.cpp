/*
 * Names a pressed key and joins it with the held modifiers into an accelerator text. recordKey()
 * first sorts out Escape and lone modifiers, then looks the scan code up in the table of the
 * window system's numbering, or judges by the Qt key when there is no usable code. Both tables
 * start from the same main block and add their own function and navigation keys. They are built on
 * first use and not changed afterwards.
 */
#include "settings/HotkeyRecorderKeys.h"

#include <QGuiApplication>
#include <QHash>
#include <optional>
#include <string_view>

namespace kelu::settings
{

namespace
{

// The keys both numberings share: the main block of a PC keyboard has the same scan codes
// in Windows' set 1 and as Linux input codes.
QHash<quint32, QString> mainBlock()
{
    QHash<quint32, QString> out;
    // Letters row by row from 16 on; the dots are the keys between them.
    constexpr std::string_view rows = "QWERTYUIOP....ASDFGHJKL.....ZXCVBNM";
    // The position in the string is the offset from 16: Q is 16, A at index 14 is 30, Z at index
    // 28 is 44. The dots must stay, as dropping one would shift all letters after it.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] != '.')
            out.insert(quint32(16 + i), QString(QChar::fromLatin1(rows[i])));
    // Digit 1 has code 2 and digit 9 has code 10; 0 sits to the right of 9 and so follows with 11.
    for (int digit = 1; digit <= 9; ++digit)
        out.insert(quint32(1 + digit), QString::number(digit));
    out.insert(11, QStringLiteral("0"));
    // F1 to F10 are 59 to 68. F11 and F12 do not continue that run and are entered singly.
    for (int f = 1; f <= 10; ++f)
        out.insert(quint32(58 + f), QStringLiteral("F%1").arg(f));
    out.insert(87, QStringLiteral("F11"));
    out.insert(88, QStringLiteral("F12"));
    out.insert(12, QStringLiteral("Minus"));
    out.insert(13, QStringLiteral("Equal"));
    out.insert(14, QStringLiteral("Backspace"));
    out.insert(15, QStringLiteral("Tab"));
    out.insert(28, QStringLiteral("Enter"));
    out.insert(51, QStringLiteral("Comma"));
    out.insert(52, QStringLiteral("Period"));
    out.insert(53, QStringLiteral("Slash"));
    out.insert(57, QStringLiteral("Space"));
    return out;
}

const QHash<quint32, QString>& evdevKeys()
{
    // Built once, on the first call, and shared by later ones.
    static const QHash<quint32, QString> keys = [] {
        QHash<quint32, QString> byInputCode = mainBlock();
        // F13 is 183 and F24 is 194.
        for (int f = 13; f <= 24; ++f)
            byInputCode.insert(quint32(170 + f), QStringLiteral("F%1").arg(f));
        const std::pair<quint32, const char*> block[] = {
            {102, "Home"}, {103, "Up"},   {104, "PageUp"},   {105, "Left"},   {106, "Right"},
            {107, "End"},  {108, "Down"}, {109, "PageDown"}, {110, "Insert"}, {111, "Delete"},
        };
        for (const auto& [code, name] : block)
            byInputCode.insert(code, QString::fromLatin1(name));
        // The offset of 8 is added to the finished table, so it reaches the shared keys too: Q
        // moves from 16 to 24, Home from 102 to 110. Entries above must therefore be plain input
        // codes.
        QHash<quint32, QString> out;
        for (auto it = byInputCode.cbegin(); it != byInputCode.cend(); ++it)
            out.insert(it.key() + 8, it.value());
        return out;
    }();
    return keys;
}

const QHash<quint32, QString>& windowsKeys()
{
    static const QHash<quint32, QString> keys = [] {
        QHash<quint32, QString> out = mainBlock();
        // F13 is 0x64 and F23 is 0x6e; F24 lies outside the run.
        for (int f = 13; f <= 23; ++f)
            out.insert(quint32(0x64 + f - 13), QStringLiteral("F%1").arg(f));
        out.insert(0x76, QStringLiteral("F24"));
        // The navigation block: extended keys. Without the flag the same codes are the
        // numpad's, which give nothing.
        const std::pair<quint32, const char*> block[] = {
            {0x147, "Home"}, {0x148, "Up"},   {0x149, "PageUp"},   {0x14b, "Left"},   {0x14d, "Right"},
            {0x14f, "End"},  {0x150, "Down"}, {0x151, "PageDown"}, {0x152, "Insert"}, {0x153, "Delete"},
        };
        for (const auto& [code, name] : block)
            out.insert(code, QString::fromLatin1(name));
        return out;
    }();
    return keys;
}

// Without a scan code: what Qt made of the key, as long as that is the key itself.
std::optional<QString> wordForQtKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Must come first: Qt gives numpad digits the same key values as the digit row, and only this
    // flag tells them apart.
    if (modifiers.testFlag(Qt::KeypadModifier))
        return std::nullopt;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'A' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString::number(key - Qt::Key_0);
    // F5 is four after F1, and the 1 added gives "F5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    // Qt reports Shift+Tab as Backtab, so both map to Tab and recordKey() adds the Shift.
    // Key_Enter, the numpad's key, is left out.
    static const QHash<int, QString> named{
        {Qt::Key_Space, QStringLiteral("Space")},
        {Qt::Key_Return, QStringLiteral("Enter")},
        {Qt::Key_Tab, QStringLiteral("Tab")},
        {Qt::Key_Backtab, QStringLiteral("Tab")},
        {Qt::Key_Backspace, QStringLiteral("Backspace")},
        {Qt::Key_Delete, QStringLiteral("Delete")},
        {Qt::Key_Insert, QStringLiteral("Insert")},
        {Qt::Key_Home, QStringLiteral("Home")},
        {Qt::Key_End, QStringLiteral("End")},
        {Qt::Key_PageUp, QStringLiteral("PageUp")},
        {Qt::Key_PageDown, QStringLiteral("PageDown")},
        {Qt::Key_Up, QStringLiteral("Up")},
        {Qt::Key_Down, QStringLiteral("Down")},
        {Qt::Key_Left, QStringLiteral("Left")},
        {Qt::Key_Right, QStringLiteral("Right")},
        {Qt::Key_Comma, QStringLiteral("Comma")},
        {Qt::Key_Period, QStringLiteral("Period")},
        {Qt::Key_Slash, QStringLiteral("Slash")},
        {Qt::Key_Minus, QStringLiteral("Minus")},
        {Qt::Key_Equal, QStringLiteral("Equal")},
    };
    // Without a scan code a shifted character is not traced back to its key: Shift+1 arriving as
    // Key_Exclam finds nothing.
    const auto it = named.constFind(key);
    if (it == named.constEnd())
        return std::nullopt;
    return *it;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

} // namespace

ScanCodes scanCodesOfThisSystem()
{
    const QString platform = QGuiApplication::platformName();
    // The prefix also accepts variants such as "wayland-egl". Platforms not named here,
    // "offscreen" for instance, get None and so the Qt key.
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        return ScanCodes::Evdev;
    if (platform == QLatin1String("windows"))
        return ScanCodes::Windows;
    return ScanCodes::None;
}

RecordedKey recordKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode, ScanCodes codes)
{
    // Checked before the modifiers, so Ctrl+Escape cancels as well and Escape cannot become part
    // of a hotkey.
    if (qtKey == Qt::Key_Escape)
        return {RecordedKey::Kind::Cancel, {}};
    if (isModifierKey(qtKey))
        return {RecordedKey::Kind::Modifier, {}};
    std::optional<QString> word;
    // With a known numbering and a real code, the table alone decides. A code it lacks does not
    // fall back to the Qt key, which would let keys in by the character they type; it ends as
    // Unsupported.
    if (codes != ScanCodes::None && nativeScanCode != 0) {
        const auto& table = codes == ScanCodes::Evdev ? evdevKeys() : windowsKeys();
        if (const auto it = table.constFind(nativeScanCode); it != table.constEnd())
            word = *it;
    } else {
        word = wordForQtKey(qtKey, modifiers);
    }
    if (!word)
        return {RecordedKey::Kind::Unsupported, {}};
    // The order is fixed, so the same combination gives the same text however it was pressed.
    // Under X11, code 45 with Ctrl and Shift gives "Ctrl+Shift+K". A key without modifiers passes
    // too, as plain "K"; whether that is acceptable is not decided here.
    QStringList parts;
    if (modifiers.testFlag(Qt::ControlModifier))
        parts << QStringLiteral("Ctrl");
    if (modifiers.testFlag(Qt::AltModifier))
        parts << QStringLiteral("Alt");
    if (modifiers.testFlag(Qt::ShiftModifier))
        parts << QStringLiteral("Shift");
    // The Windows key (Super under X11) is Meta to Qt.
    if (modifiers.testFlag(Qt::MetaModifier))
        parts << QStringLiteral("Super");
    parts << *word;
    return {RecordedKey::Kind::Accelerator, parts.join(u'+')};
}

} // namespace kelu::settings
