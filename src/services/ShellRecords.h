#pragma once

// The records the process side and the pages exchange about the desktop shell: the dock's
// mode, the panel's status and its openings, the hotkeys' statuses and the game's hint for
// the dock. Plain values; the texts of the enumerations are those of the settings files.

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace kelu::services
{

enum class DockSide { Left, Right };
QString toString(DockSide side);
// "left" or "right"; anything else is no side.
std::optional<DockSide> dockSideFromString(const QString& text);

// What the dock looks like now: `tab` when it is drawn as the narrow tab (collapsed or
// auto-hidden and not peeking, with the panel hidden).
struct DockMode {
    bool collapsed = false;
    bool autoHide = false;
    DockSide side = DockSide::Right;
    bool tab = false;

    friend bool operator==(const DockMode&, const DockMode&) = default;
};

struct PanelStatus {
    bool visible = false;
    std::optional<QString> view; // the view last shown, none before the first show
    bool focusMode = false;

    friend bool operator==(const PanelStatus&, const PanelStatus&) = default;
};

// Why the panel opened besides showing a view: quick capture or the command palette.
enum class PanelIntent { None, Capture, Command };
// What opened the panel.
enum class PanelSource { Click, Hotkey, Tray, Other };
QString toString(PanelIntent intent); // "" for None
QString toString(PanelSource source);

// One opening of the panel.
struct PanelShow {
    QString view;
    qint64 requestedAt = 0; // ms since 1970: when the user asked (a click, a key press)
    PanelIntent intent = PanelIntent::None;
    PanelSource source = PanelSource::Other;

    friend bool operator==(const PanelShow&, const PanelShow&) = default;
};

// In this order everywhere: lists, registration, the file.
enum class HotkeyAction { Panel, Capture, Command };
inline constexpr std::array<HotkeyAction, 3> kHotkeyActions{HotkeyAction::Panel, HotkeyAction::Capture,
                                                            HotkeyAction::Command};
QString toString(HotkeyAction action); // "panel", "capture", "command"
std::optional<HotkeyAction> hotkeyActionFromString(const QString& text);

// In the order the checks find them.
enum class HotkeyProblem { Invalid, NeedsModifier, Reserved, Duplicate, Conflict };
QString toString(HotkeyProblem problem); // "invalid", "needsModifier", …

struct HotkeyStatus {
    HotkeyAction action = HotkeyAction::Panel;
    QString accelerator;
    std::optional<HotkeyProblem> problem;
    QStringList suggestions; // alternatives, only with a problem

    friend bool operator==(const HotkeyStatus&, const HotkeyStatus&) = default;
};
using HotkeyStatuses = QList<HotkeyStatus>;

// What the dock needs to know of the game: whether it is unlocked and how many rounds are
// left this week.
struct GameHint {
    bool unlocked = false;
    int roundsLeft = 0;

    friend bool operator==(const GameHint&, const GameHint&) = default;
};

} // namespace kelu::services
