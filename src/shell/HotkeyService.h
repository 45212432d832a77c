#pragma once

#include "shell/HotkeyRules.h"
#include "shell/ProcessState.h"
#include "store/EventBus.h"

#include <QJsonArray>
#include <QMap>
#include <QMutex>
#include <QObject>

namespace kelu::platform
{
class Platform;
}
namespace kelu::store
{
class CommandTable;
} // namespace kelu::store

namespace kelu::shell
{

class DockPanelController;
class Timing;

// The three global hotkeys of the process: registers them at start, changes them for the
// settings (hotkeys_get, hotkeys_set), keeps hotkeys.json and tells hotkeys:status, and
// opens the panel when one is pressed. Main thread only.
class HotkeyService : public QObject
{
    Q_OBJECT
public:
    HotkeyService(platform::Platform& platform, store::EventBus& bus, DockPanelController& controller,
                  PanelState& panel, const Timing& timing, QString path, QObject* parent = nullptr);
    // Gives the combinations back to the system.
    ~HotkeyService() override;

    void registerCommands(store::CommandTable& table);

    // The start-up step: reads hotkeys.json, registers the actions in their order, keeps the
    // problem of each one that failed, and sends hotkeys:status. Until then the commands
    // fail: there is nothing to answer yet.
    void start();

    // The status of every action, in action order: its accelerator, its problem (or null)
    // and, with a problem, the alternatives.
    QJsonArray statuses();
    // Tries `accelerator` for `action`; a problem leaves the previous combination working.
    // Answers the statuses with the problem of this try, if any, on the action.
    QJsonArray change(HotkeyAction action, const QString& accelerator);

    // While the settings record a new combination, the keys pressed must reach the recorder
    // rather than do what they stand for: the combinations go back to the system until the
    // pause ends. It ends with `resume`, with any change, and when the panel hides.
    void pause();
    // Takes the combinations again; one the system now refuses becomes a conflict, as at start.
    void resume();

    // What a press of the action's combination does; `pressedAt` (ms since 1970) is when the
    // key went down.
    void act(HotkeyAction action, qint64 pressedAt);

private:
    std::optional<HotkeyProblem> registerAction(HotkeyAction action, const QString& accelerator);
    QJsonArray statusesLocked() const;
    // Answers whether a combination was refused.
    bool resumeLocked();
    // Registers every action without a problem; a refusal enters the problem map. Answers
    // whether there was one.
    bool registerWorkingLocked();
    void unregisterAll();
    // A change to another combination: the statuses to answer, a problem shown on `action`.
    QJsonArray tryChangeLocked(HotkeyAction action, const QString& accelerator);
    void sendStatus(const QJsonArray& statuses);
    void pressed(int id, quint32 time);

    platform::Platform& m_platform;
    store::EventBus& m_bus;
    DockPanelController& m_controller;
    PanelState& m_panel;
    const Timing& m_timing;

    // Held for a whole change, registration included, so two changes cannot interleave.
    QMutex m_lock;
    bool m_started = false;
    Accelerators m_accelerators;
    // Actions whose registration failed at start and has not succeeded since.
    QMap<HotkeyAction, HotkeyProblem> m_problems;
    QString m_path; // hotkeys.json
    bool m_paused = false;
    std::optional<store::EventBus::SubscriptionId> m_panelStatus;

    bool m_notificationStateLogged = false;
};

} // namespace kelu::shell
