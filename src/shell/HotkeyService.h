#pragma once

#include "services/Hotkeys.h"
#include "shell/HotkeyRules.h"
#include "shell/ProcessState.h"

#include <QMap>

namespace kelu::core
{
class Clock;
}
namespace kelu::platform
{
class Platform;
}

namespace kelu::shell
{

class DockPanelController;

// The three global hotkeys of the process: registers them at start, changes them for the
// settings, keeps hotkeys.json and tells the statuses (hotkeys:status), and opens the panel
// when one is pressed.
class HotkeyService final : public services::Hotkeys
{
    Q_OBJECT
public:
    HotkeyService(platform::Platform& platform, DockPanelController& controller, PanelState& panel,
                  const core::Clock& clock, QString path, QObject* parent = nullptr);
    // Gives the combinations back to the system.
    ~HotkeyService() override;

    // The start-up step: reads hotkeys.json, registers the actions in their order, keeps the
    // problem of each one that failed, and tells the statuses. Until then the calls fail:
    // there is nothing to answer yet ("Tastenkürzel noch nicht geladen").
    void start();

    services::Result<services::HotkeyStatuses> hotkeysGet() override;
    services::Result<services::HotkeyStatuses> hotkeysSet(HotkeyAction action,
                                                          const QString& accelerator) override;
    services::Result<> hotkeysPause(bool paused) override;

    // What a press of the action's combination does; `pressedAt` (ms since 1970) is when the
    // key went down.
    void act(HotkeyAction action, qint64 pressedAt);

private:
    // The status of every action, in action order: its accelerator, its problem (or none)
    // and, with a problem, the alternatives.
    services::HotkeyStatuses statuses() const;
    // Tries `accelerator` for `action`; a problem leaves the previous combination working.
    // Answers the statuses with the problem of this try, if any, on the action.
    services::HotkeyStatuses change(HotkeyAction action, const QString& accelerator);
    // A change to another combination: the statuses to answer, a problem shown on `action`.
    services::HotkeyStatuses tryChange(HotkeyAction action, const QString& accelerator);
    // While the settings record a new combination, the keys pressed must reach the recorder
    // rather than do what they stand for: the combinations go back to the system until the
    // pause ends. It ends with `resume`, with any change, and when the panel hides.
    void pause();
    // Takes the combinations again; one the system now refuses becomes a conflict, as at
    // start. Answers whether a combination was refused.
    bool resume();
    std::optional<HotkeyProblem> registerAction(HotkeyAction action, const QString& accelerator);
    // Registers every action without a problem; a refusal enters the problem map. Answers
    // whether there was one.
    bool registerWorking();
    void unregisterAll();
    void sendStatus();
    void pressed(int id, quint32 time);

    platform::Platform& m_platform;
    DockPanelController& m_controller;
    PanelState& m_panel;
    const core::Clock& m_clock;

    bool m_started = false;
    Accelerators m_accelerators;
    // Actions whose registration failed at start and has not succeeded since.
    QMap<HotkeyAction, HotkeyProblem> m_problems;
    QString m_path; // hotkeys.json
    bool m_paused = false;

    bool m_notificationStateLogged = false;
};

} // namespace kelu::shell
