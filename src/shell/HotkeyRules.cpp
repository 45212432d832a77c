/*
 * Holds the hotkey combinations on offer, judges new ones by their text alone, and converts the
 * chosen set to and from JSON. The candidate table feeds both the defaults and the suggestions,
 * and the defaults are in turn the base that loading overlays with the file's entries. Nothing
 * here keeps state between calls apart from that constant table.
 */
#include "shell/HotkeyRules.h"

#include "platform/Accelerator.h"
#include "store/settings/SettingsFile.h"

namespace kelu::shell
{

Accelerators defaultAccelerators()
{
    Accelerators out;
    for (const HotkeyAction action : kHotkeyActions)
        at(out, action) = candidateAccelerators(action).first();
    return out;
}

const QStringList& candidateAccelerators(HotkeyAction action)
{
    // The action's numeric value picks the row, so the rows must stay in the enum's order. No row
    // may be empty, because its first entry is the default. Being static, the table outlives the
    // call that returns a reference into it.
    static const std::array<QStringList, 3> candidates{
        QStringList{QStringLiteral("Ctrl+Alt+Space"), QStringLiteral("Ctrl+Shift+Space"),
                    QStringLiteral("Ctrl+Alt+T"), QStringLiteral("Ctrl+Alt+W")},
        QStringList{QStringLiteral("Ctrl+Alt+N"), QStringLiteral("Ctrl+Shift+Alt+N"),
                    QStringLiteral("Ctrl+Alt+A")},
        QStringList{QStringLiteral("Ctrl+Alt+K"), QStringLiteral("Ctrl+Shift+Alt+K"),
                    QStringLiteral("Ctrl+Alt+J")},
    };
    return candidates[size_t(action)];
}

bool sameAccelerator(const QString& a, const QString& b)
{
    return platform::asciiLower(a) == platform::asciiLower(b);
}

std::optional<HotkeyProblem> checkAccelerator(const QString& accelerator)
{
    if (!platform::parseAccelerator(accelerator))
        return HotkeyProblem::Invalid;
    // By the words as written, so every spelling of a modifier counts the same way.
    QStringList tokens;
    // "Ctrl + Alt+Space" becomes "ctrl", "alt", "space". Splitting yields at least one token, so
    // taking the last one below needs no check.
    for (const QStringView token : QStringView(accelerator).split(u'+'))
        tokens << platform::asciiLower(token.trimmed());
    const auto any = [&tokens](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (tokens.contains(QLatin1String(name)))
                return true;
        return false;
    };
    const bool ctrl = any({"ctrl", "control", "commandorcontrol", "cmdorctrl"});
    const bool alt = any({"alt", "option"});
    if (!ctrl && !alt)
        return HotkeyProblem::NeedsModifier;
    // Without Ctrl, Alt must be present at this point, so it is not tested again. "Alt+Space" is
    // reserved, "Shift+Alt+Space" passes, and adding the Windows key to Alt+Space does not lift
    // the reservation.
    if (!ctrl && !any({"shift"}) && tokens.last() == QLatin1String("space"))
        return HotkeyProblem::Reserved;
    return std::nullopt;
}

QStringList hotkeySuggestions(HotkeyAction action, const Accelerators& current)
{
    QStringList out;
    for (const QString& candidate : candidateAccelerators(action)) {
        // With the defaults in place, the first row's "Ctrl+Alt+Space" is held, so its action gets
        // "Ctrl+Shift+Space" and "Ctrl+Alt+T". With enough candidates taken, the list can be
        // shorter than two or empty.
        const bool taken = std::any_of(current.begin(), current.end(), [&candidate](const QString& held) {
            return sameAccelerator(candidate, held);
        });
        if (!taken)
            out << candidate;
        if (out.size() == 2)
            break;
    }
    return out;
}

std::optional<Accelerators> acceleratorsFromJson(const QJsonObject& object)
{
    Accelerators out = defaultAccelerators();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto action = hotkeyActionFromString(it.key());
        if (!action || !it.value().isString())
            return std::nullopt;
        // The text is stored without checking that it is a usable accelerator; that is left to
        // whoever registers it.
        at(out, *action) = it.value().toString();
    }
    return out;
}

QByteArray acceleratorsToJson(const Accelerators& accelerators)
{
    // The ordered object keeps the keys in action order in the file.
    store::OrderedJsonObject object;
    for (const HotkeyAction action : kHotkeyActions)
        object.emplace_back(toString(action), at(accelerators, action));
    return store::toIndentedJson(object);
}

Accelerators loadAccelerators(const QString& path)
{
    if (const auto object = store::readSettingsFile(path))
        if (auto parsed = acceleratorsFromJson(*object))
            return *parsed;
    return defaultAccelerators();
}

std::optional<QString> saveAccelerators(const QString& path, const Accelerators& accelerators)
{
    return store::writeFileAtomically(path, acceleratorsToJson(accelerators));
}

} // namespace kelu::shell
