#pragma once

// The three global hotkeys of the program and the rules around them, without the system:
// the actions with their defaults and candidates, the checks an accelerator passes before it
// is registered, the alternatives offered for one that failed, and hotkeys.json.

#include "services/ShellRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace kelu::shell
{

using services::HotkeyAction;
using services::hotkeyActionFromString;
using services::HotkeyProblem;
using services::kHotkeyActions;
using services::toString;

// The accelerator of each action, indexed by the action.
using Accelerators = std::array<QString, kHotkeyActions.size()>;
inline QString& at(Accelerators& a, HotkeyAction action)
{
    return a[size_t(action)];
}
inline const QString& at(const Accelerators& a, HotkeyAction action)
{
    return a[size_t(action)];
}

Accelerators defaultAccelerators();
// The combinations offered for an action, the default first.
const QStringList& candidateAccelerators(HotkeyAction action);


// Accelerators are the same when their texts are equal ignoring ASCII letter case. Blanks
// count: "Ctrl + N" is another text than "Ctrl+N" (the system then tells them apart by
// refusing the second).
bool sameAccelerator(const QString& a, const QString& b);

// What the system does not even need to be asked about: unreadable (invalid), neither Ctrl
// nor Alt (needsModifier: Shift or the Windows key alone would get in the way of typing),
// or Alt+Space without Ctrl and Shift (reserved: Windows opens the window menu with it).
std::optional<HotkeyProblem> checkAccelerator(const QString& accelerator);

// Up to two candidates of the action that no action has now, its own included, in the
// candidate order. Whether the system would take them is not known until one is tried.
QStringList hotkeySuggestions(HotkeyAction action, const Accelerators& current);

// hotkeys.json: one text per action. Reading starts from the defaults; an object with any
// other key or a value that is not a text makes the whole file count as absent.
std::optional<Accelerators> acceleratorsFromJson(const QJsonObject& object);
QByteArray acceleratorsToJson(const Accelerators& accelerators);
// Missing, unreadable or malformed files give the defaults.
Accelerators loadAccelerators(const QString& path);
// Answers the file system's message on failure.
std::optional<QString> saveAccelerators(const QString& path, const Accelerators& accelerators);

} // namespace kelu::shell
