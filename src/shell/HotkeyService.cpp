#include "shell/HotkeyService.h"

#include "platform/Accelerator.h"
#include "platform/GlobalHotkeys.h"
#include "platform/Platform.h"
#include "shell/DockPanelController.h"
#include "shell/Logging.h"
#include "shell/Timing.h"
#include "store/CommandTable.h"
#include "store/EventBus.h"

#include <QJsonObject>

namespace kelu::shell
{

namespace
{

// The registration id of an action: its place in the order, well inside the range Windows
// leaves to applications.
int idOf(HotkeyAction action)
{
    return int(action);
}

QJsonObject status(HotkeyAction action, const QString& accelerator, std::optional<HotkeyProblem> problem,
                   const QStringList& suggestions)
{
    return {{QStringLiteral("action"), toString(action)},
            {QStringLiteral("accelerator"), accelerator},
            {QStringLiteral("problem"), problem ? QJsonValue(toString(*problem)) : QJsonValue()},
            {QStringLiteral("suggestions"), QJsonArray::fromStringList(suggestions)}};
}

} // namespace

HotkeyService::HotkeyService(platform::Platform& platform, store::EventBus& bus,
                             DockPanelController& controller, PanelState& panel, const Timing& timing,
                             QString path, QObject* parent)
    : QObject(parent), m_platform(platform), m_bus(bus), m_controller(controller), m_panel(panel),
      m_timing(timing), m_accelerators(defaultAccelerators()), m_path(std::move(path))
{
}

HotkeyService::~HotkeyService()
{
    if (m_panelStatus)
        m_bus.unsubscribe(*m_panelStatus);
    if (m_started)
        unregisterAll();
}

void HotkeyService::unregisterAll()
{
    // An id without a combination is passed over by the system layer.
    for (const HotkeyAction action : kHotkeyActions)
        m_platform.globalHotkeys().unregisterHotkey(idOf(action));
}

bool HotkeyService::registerWorkingLocked()
{
    bool refused = false;
    for (const HotkeyAction action : kHotkeyActions) {
        if (m_problems.contains(action))
            continue;
        if (const auto problem = registerAction(action, at(m_accelerators, action))) {
            m_problems.insert(action, *problem);
            refused = true;
        }
    }
    return refused;
}

void HotkeyService::registerCommands(store::CommandTable& table)
{
    const auto notStarted = [] {
        return store::CommandResult::failure(QStringLiteral("Tastenkürzel noch nicht geladen"));
    };
    table.addSync(QStringLiteral("hotkeys_get"), [this, notStarted](const store::Args&) {
        if (!m_started)
            return notStarted();
        return store::CommandResult::success(statuses());
    });
    table.addSync(QStringLiteral("hotkeys_set"), [this, notStarted](const store::Args& args) {
        const QString name = args.string(QStringLiteral("action"));
        const QString accelerator = args.string(QStringLiteral("accelerator"));
        const auto action = hotkeyActionFromString(name);
        if (!action)
            return store::CommandResult::failure(
                QStringLiteral("unbekannte Aktion „%1“: erlaubt sind panel, capture und command").arg(name));
        if (!m_started)
            return notStarted();
        return store::CommandResult::success(change(*action, accelerator));
    });
    table.addSync(QStringLiteral("hotkeys_pause"), [this, notStarted](const store::Args& args) {
        if (!m_started)
            return notStarted();
        if (args.boolean(QStringLiteral("paused")))
            pause();
        else
            resume();
        return store::CommandResult::success();
    });
}

void HotkeyService::start()
{
    connect(&m_platform.globalHotkeys(), &platform::GlobalHotkeys::pressed, this, &HotkeyService::pressed);
    // A recorder cannot outlive the panel it sits in; a pause must not either, or the
    // hotkeys would stay off until the next start.
    m_panelStatus = m_bus.subscribe(QStringLiteral("panel:status"), [this](const QJsonValue& status) {
        if (!status[QStringLiteral("visible")].toBool())
            resume();
    });
    QJsonArray out;
    {
        QMutexLocker lock(&m_lock);
        m_accelerators = loadAccelerators(m_path);
        // No duplicate test here: of two actions with the same combination in the file, the
        // system refuses the second, which then shows a conflict.
        registerWorkingLocked();
        m_started = true;
        out = statusesLocked();
    }
    sendStatus(out);
}

std::optional<HotkeyProblem> HotkeyService::registerAction(HotkeyAction action, const QString& accelerator)
{
    if (const auto problem = checkAccelerator(accelerator))
        return problem;
    switch (m_platform.globalHotkeys().registerHotkey(idOf(action), accelerator)) {
    case platform::HotkeyRegistration::Registered:
        return std::nullopt;
    case platform::HotkeyRegistration::Invalid:
        return HotkeyProblem::Invalid;
    case platform::HotkeyRegistration::Conflict:
        break;
    }
    return HotkeyProblem::Conflict;
}

void HotkeyService::pause()
{
    QMutexLocker lock(&m_lock);
    if (m_paused)
        return;
    m_paused = true;
    unregisterAll();
}

void HotkeyService::resume()
{
    QJsonArray out;
    {
        QMutexLocker lock(&m_lock);
        if (!resumeLocked())
            return;
        out = statusesLocked();
    }
    sendStatus(out);
}

bool HotkeyService::resumeLocked()
{
    if (!m_paused)
        return false;
    m_paused = false;
    // Another application may have taken a combination in the meantime.
    return registerWorkingLocked();
}

QJsonArray HotkeyService::statuses()
{
    QMutexLocker lock(&m_lock);
    return statusesLocked();
}

QJsonArray HotkeyService::statusesLocked() const
{
    QJsonArray out;
    for (const HotkeyAction action : kHotkeyActions) {
        std::optional<HotkeyProblem> problem;
        if (const auto it = m_problems.constFind(action); it != m_problems.constEnd())
            problem = it.value();
        out.append(status(action, at(m_accelerators, action), problem,
                          problem ? hotkeySuggestions(action, m_accelerators) : QStringList()));
    }
    return out;
}

QJsonArray HotkeyService::change(HotkeyAction action, const QString& accelerator)
{
    QJsonArray answer;
    QJsonArray state;
    {
        QMutexLocker lock(&m_lock);
        // A change is made with every combination in place, so the system can say who holds
        // what: a pause not ended yet ends here.
        const bool resumeRefused = resumeLocked();
        const bool unchanged =
            sameAccelerator(accelerator, at(m_accelerators, action)) && !m_problems.contains(action);
        if (unchanged && !resumeRefused)
            return statusesLocked();
        answer = unchanged ? statusesLocked() : tryChangeLocked(action, accelerator);
        state = statusesLocked();
    }
    sendStatus(state);
    return answer;
}

QJsonArray HotkeyService::tryChangeLocked(HotkeyAction action, const QString& accelerator)
{
    const QString old = at(m_accelerators, action);
    const bool hadProblem = m_problems.contains(action);
    std::optional<HotkeyProblem> problem;
    for (const HotkeyAction other : kHotkeyActions)
        if (other != action && sameAccelerator(accelerator, at(m_accelerators, other)))
            problem = HotkeyProblem::Duplicate;
    if (!problem)
        problem = checkAccelerator(accelerator);
    if (!problem) {
        platform::GlobalHotkeys& hotkeys = m_platform.globalHotkeys();
        if (platform::parseAccelerator(old))
            hotkeys.unregisterHotkey(idOf(action));
        problem = registerAction(action, accelerator);
        // The previous combination keeps working; one that did not work before is left
        // alone.
        if (problem && !hadProblem)
            registerAction(action, old);
    }

    if (!problem) {
        at(m_accelerators, action) = accelerator;
        m_problems.remove(action);
        if (const auto error = saveAccelerators(m_path, m_accelerators))
            qCWarning(lcShell) << "hotkeys.json not written, the change holds until the end:" << *error;
        return statusesLocked();
    }
    // A refused try leaves the action as it was; its problem is shown on it without
    // entering the problem map.
    QJsonArray answer = statusesLocked();
    answer[int(action)] = status(action, old, problem, hotkeySuggestions(action, m_accelerators));
    return answer;
}

void HotkeyService::sendStatus(const QJsonArray& statuses)
{
    m_bus.send(QStringLiteral("hotkeys:status"), statuses);
}

void HotkeyService::pressed(int id, quint32 time)
{
    // The panel's opening time is counted from the key going down, not from this moment:
    // a busy main thread is part of what the user waits for.
    const std::optional<qint64> ago = m_platform.globalHotkeys().msSincePress(time);
    const qint64 pressedAt = m_timing.nowMs() - ago.value_or(0);
    for (const HotkeyAction action : kHotkeyActions) {
        if (idOf(action) != id)
            continue;
        if (ago)
            qCDebug(lcShell).noquote()
                << QStringLiteral("hotkey %1 pressed %2 ms ago").arg(toString(action)).arg(*ago);
        act(action, pressedAt);
    }
}

void HotkeyService::act(HotkeyAction action, qint64 pressedAt)
{
    const platform::NotificationStateResult notification = m_platform.userNotificationState();
    if (!notification.ok() && !m_notificationStateLogged) {
        m_notificationStateLogged = true;
        qCInfo(lcShell).noquote()
            << QStringLiteral(
                   "the system does not say whether a full-screen game runs (%1); hotkeys act regardless")
                   .arg(notification.error);
    }
    // A game in exclusive full screen would lose its display to the panel; a full-screen
    // video or a presentation is what the hotkeys are meant to work over.
    if (notification.ok() && notification.state == platform::NotificationState::RunningDirect3dFullScreen)
        return;

    std::optional<QString> error;
    switch (action) {
    case HotkeyAction::Panel: {
        bool visible = false;
        {
            QMutexLocker lock(&m_panel.lock);
            visible = m_panel.visible;
        }
        if (visible)
            m_controller.hidePanel();
        else
            error = m_controller.showPanelWithLastView(PanelSource::Hotkey, pressedAt);
        break;
    }
    case HotkeyAction::Capture:
        error = m_controller.showPanel(QStringLiteral("tasks"), pressedAt, PanelIntent::Capture,
                                       PanelSource::Hotkey);
        break;
    case HotkeyAction::Command:
        error = m_controller.showPanel(QStringLiteral("home"), pressedAt, PanelIntent::Command,
                                       PanelSource::Hotkey);
        break;
    }
    if (error)
        qCWarning(lcShell) << "panel for the" << toString(action) << "hotkey could not be shown:" << *error;
}

} // namespace kelu::shell
