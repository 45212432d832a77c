/*
 * Reads accelerator text into modifiers and one key. parseAccelerator() splits the text at plus
 * signs and folds each token with asciiLower(); the last goes to the keyNames() table, those
 * before it to modifierNamed(). Both tables are built on first use and hold lower-case names, so a
 * token must be folded before it is looked up. The first unknown token ends the parse without a
 * result, so a caller never gets a half-filled combination.
 */
#include "platform/Accelerator.h"

#include <QHash>

#include <array>
#include <string_view>

namespace kelu::platform
{

namespace
{

// One key in three numberings. The initialisers below rely on this member order: keysym, virtual
// key, input code.
struct Key {
    quint32 keysym;
    quint32 virtualKey;
    quint32 inputCode;
};

// Every name a key goes by, lower-case, with the key's keysym, virtual-key code and Linux
// input code.
const QHash<QString, Key>& keyNames()
{
    static const QHash<QString, Key> names = [] {
        QHash<QString, Key> n;
        // Stores the same key under each alias, so "a" and "keya" give equal combinations.
        const auto add = [&n](std::initializer_list<QString> aliases, Key key) {
            for (const QString& alias : aliases)
                n.insert(alias, key);
        };
        // The letters' input codes follow the rows of the keyboard from 16 on, the keys
        // between the rows (dots) included.
        constexpr std::string_view rows = "qwertyuiop....asdfghjkl.....zxcvbnm";
        for (int i = 0; i < 26; ++i) {
            const char letter = char('a' + i);
            // The position in rows is the distance from Q: "q" is at 0 and gives 16, "a" at 14
            // gives 30, "z" at 28 gives 44. Removing a dot would shift the letters after it.
            const quint32 inputCode = 16 + quint32(rows.find(letter));
            const QString name(QChar(u'a' + i));
            // The keysym is that of the lower-case letter, the virtual key that of the capital:
            // for "a" 0x61 and 0x41.
            add({name, QStringLiteral("key") + name}, {quint32(letter), quint32('A' + i), inputCode});
        }
        // The input codes of the keypad digits, by digit: the pad runs 7 8 9, 4 5 6, 1 2 3, 0.
        const quint32 padCodes[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
        // On the main row 1 to 9 have the input codes 2 to 10, and 0 follows 9 with 11. On the
        // pad, 7 gives keysym 0xffb7, virtual key 0x67 and input code 71.
        for (int i = 0; i < 10; ++i) {
            const QString digit(QChar(u'0' + i));
            add({digit, QStringLiteral("digit") + digit},
                {quint32('0' + i), quint32('0' + i), i == 0 ? 11u : quint32(1 + i)});
            // The numpad digits are KP_0 … (the level NumLock selects) and VK_NUMPAD0 ….
            add({QStringLiteral("numpad") + digit, QStringLiteral("num") + digit},
                {0xffb0u + i, 0x60u + i, padCodes[i]});
        }
        for (int i = 0; i < 24; ++i) {
            // The input codes run in three blocks: F1 to F10 are 59 to 68, F11 and F12 are 87 and
            // 88, F13 to F24 are 183 to 194. Keysyms and virtual keys have no such gaps.
            const quint32 inputCode = i < 10 ? 59u + i : i < 12 ? 87u + (i - 10) : 183u + (i - 12);
            add({QStringLiteral("f%1").arg(i + 1)}, {0xffbeu + i, 0x70u + i, inputCode});
        }
        const struct {
            std::array<const char*, 2> aliases; // the second may be missing
            Key key;
        } named[] = {
            {{"space"}, {0x20, 0x20, 57}},
            {{"enter", "return"}, {0xff0d, 0x0d, 28}},
            {{"tab"}, {0xff09, 0x09, 15}},
            {{"backspace"}, {0xff08, 0x08, 14}},
            {{"delete", "del"}, {0xffff, 0x2e, 111}},
            {{"insert"}, {0xff63, 0x2d, 110}},
            {{"home"}, {0xff50, 0x24, 102}},
            {{"end"}, {0xff57, 0x23, 107}},
            {{"pageup"}, {0xff55, 0x21, 104}},
            {{"pagedown"}, {0xff56, 0x22, 109}},
            {{"left", "arrowleft"}, {0xff51, 0x25, 105}},
            {{"up", "arrowup"}, {0xff52, 0x26, 103}},
            {{"right", "arrowright"}, {0xff53, 0x27, 106}},
            {{"down", "arrowdown"}, {0xff54, 0x28, 108}},
            {{"escape", "esc"}, {0xff1b, 0x1b, 1}},
            // Punctuation: the keys of a US keyboard, VK_OEM_* on Windows.
            {{"comma", ","}, {0x2c, 0xbc, 51}},
            {{"period", "."}, {0x2e, 0xbe, 52}},
            {{"slash", "/"}, {0x2f, 0xbf, 53}},
            {{"minus", "-"}, {0x2d, 0xbd, 12}},
            {{"equal", "="}, {0x3d, 0xbb, 13}},
            {{"semicolon", ";"}, {0x3b, 0xba, 39}},
            {{"quote", "'"}, {0x27, 0xde, 40}},
            {{"backquote", "`"}, {0x60, 0xc0, 41}},
            {{"backslash", "\\"}, {0x5c, 0xdc, 43}},
            {{"bracketleft", "["}, {0x5b, 0xdb, 26}},
            {{"bracketright", "]"}, {0x5d, 0xdd, 27}},
            {{"numpadadd", "numadd"}, {0xffab, 0x6b, 78}},
            {{"numpadsubtract", "numsubtract"}, {0xffad, 0x6d, 74}},
            {{"numpadmultiply", "nummultiply"}, {0xffaa, 0x6a, 55}},
            {{"numpaddivide", "numdivide"}, {0xffaf, 0x6f, 98}},
            {{"numpaddecimal", "numdecimal"}, {0xffae, 0x6e, 83}},
            {{"printscreen"}, {0xff61, 0x2c, 99}},
            {{"scrolllock"}, {0xff14, 0x91, 70}},
            {{"pause"}, {0xff13, 0x13, 119}},
        };
        // A missing second alias is a null pointer from the aggregate initialisation and is
        // skipped here. A new name must be written in lower case, or no folded token will match
        // it.
        for (const auto& key : named)
            for (const char* alias : key.aliases)
                if (alias)
                    n.insert(QString::fromLatin1(alias), key.key);
        return n;
    }();
    return names;
}

// Different words may mean one modifier: "cmdorctrl" is Ctrl, while "cmd" alone is Super. Expects
// a token already in lower case.
std::optional<Modifier> modifierNamed(const QString& token)
{
    static const QHash<QString, Modifier> names{
        {QStringLiteral("ctrl"), Modifier::Ctrl},
        {QStringLiteral("control"), Modifier::Ctrl},
        {QStringLiteral("commandorcontrol"), Modifier::Ctrl},
        {QStringLiteral("cmdorctrl"), Modifier::Ctrl},
        {QStringLiteral("alt"), Modifier::Alt},
        {QStringLiteral("option"), Modifier::Alt},
        {QStringLiteral("shift"), Modifier::Shift},
        {QStringLiteral("super"), Modifier::Super},
        {QStringLiteral("meta"), Modifier::Super},
        {QStringLiteral("cmd"), Modifier::Super},
        {QStringLiteral("command"), Modifier::Super},
        {QStringLiteral("win"), Modifier::Super},
    };
    const auto it = names.constFind(token);
    if (it == names.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

// Works on a copy and shifts only A to Z, by 32; a letter such as "Ä" stays as it is.
QString asciiLower(QStringView text)
{
    QString out = text.toString();
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return out;
}

std::optional<KeyCombination> parseAccelerator(QStringView text)
{
    // Empty parts are kept, so "Ctrl++" gives "Ctrl" and two empty tokens and fails at the second.
    // The plus sign itself therefore cannot name a key, while "Ctrl+-" works.
    const QList<QStringView> tokens = text.split(u'+');
    KeyCombination out;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString token = asciiLower(tokens[i].trimmed());
        // Every token but the last must be a modifier. Repeats and order do not matter, since the
        // flags are combined: "Ctrl+Control+A" equals "Ctrl+A". A single token is the key, with no
        // modifiers.
        if (i + 1 < tokens.size()) {
            const auto modifier = modifierNamed(token);
            if (!modifier)
                return std::nullopt;
            out.modifiers |= *modifier;
            continue;
        }
        // Modifier names are not in this table, so "Ctrl+Shift" fails here, as does a trailing
        // plus sign.
        const auto it = keyNames().constFind(token);
        if (it == keyNames().constEnd())
            return std::nullopt;
        out.keysym = it->keysym;
        out.virtualKey = it->virtualKey;
        out.inputCode = it->inputCode;
    }
    return out;
}

} // namespace kelu::platform
