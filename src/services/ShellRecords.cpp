/*
 * Turns the shell's enumerations into their texts and reads two of them, the dock side and the
 * hotkey action, back. Writing gives a text for any enumerator, while reading matches exactly and
 * answers nullopt for an unknown text, leaving the refusal to the caller. The functions keep no
 * state.
 */
#include "services/ShellRecords.h"

namespace kelu::services
{

QString toString(DockSide side)
{
    return side == DockSide::Left ? QStringLiteral("left") : QStringLiteral("right");
}

std::optional<DockSide> dockSideFromString(const QString& text)
{
    // The comparison is case-sensitive: "left" gives Left, while "Left" or an empty text falls
    // through to nullopt.
    if (text == QLatin1String("left"))
        return DockSide::Left;
    if (text == QLatin1String("right"))
        return DockSide::Right;
    return std::nullopt;
}

QString toString(PanelIntent intent)
{
    // No default label, so a compiler can warn when a new enumerator has no case here.
    switch (intent) {
    case PanelIntent::Capture:
        return QStringLiteral("capture");
    case PanelIntent::Command:
        return QStringLiteral("command");
    case PanelIntent::None:
        break;
    }
    return {};
}

QString toString(PanelSource source)
{
    switch (source) {
    case PanelSource::Click:
        return QStringLiteral("click");
    case PanelSource::Hotkey:
        return QStringLiteral("hotkey");
    case PanelSource::Tray:
        return QStringLiteral("tray");
    case PanelSource::Other:
        break;
    }
    return QStringLiteral("other");
}

QString toString(HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::Panel:
        return QStringLiteral("panel");
    case HotkeyAction::Capture:
        return QStringLiteral("capture");
    case HotkeyAction::Command:
        break;
    }
    return QStringLiteral("command");
}

std::optional<HotkeyAction> hotkeyActionFromString(const QString& text)
{
    // Reading goes through toString, so both directions share one set of texts. An action missing
    // from kHotkeyActions could be written but not read back.
    for (const HotkeyAction action : kHotkeyActions)
        if (toString(action) == text)
            return action;
    return std::nullopt;
}

QString toString(HotkeyProblem problem)
{
    switch (problem) {
    case HotkeyProblem::Invalid:
        return QStringLiteral("invalid");
    case HotkeyProblem::NeedsModifier:
        return QStringLiteral("needsModifier");
    case HotkeyProblem::Reserved:
        return QStringLiteral("reserved");
    case HotkeyProblem::Duplicate:
        return QStringLiteral("duplicate");
    case HotkeyProblem::Conflict:
        break;
    }
    return QStringLiteral("conflict");
}

} // namespace kelu::services
