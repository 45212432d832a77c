#include "shell/HotkeyService.h"

#include "core/Clock.h"
#include "platform/Accelerator.h"
#include "platform/GlobalHotkeys.h"
#include "platform/Platform.h"
#include "services/Events.h"
#include "shell/DockPanelController.h"
#include "shell/Logging.h"

namespace kelu::shell
{

using services::HotkeyStatus;
using services::HotkeyStatuses;
using services::Result;

namespace
{

// The registration id of an action: its place in the order, well inside the range Windows
// leaves to applications.
int idOf(HotkeyAction action)
{
    return int(action);
}

Result<HotkeyStatuses> notStarted()
{
    return Result<HotkeyStatuses>::failure(QStringLiteral("Tastenkürzel noch nicht geladen"));
}

} // namespace

HotkeyService::HotkeyService(platform::Platform& platform, DockPanelController& controller, PanelState& panel,
                             const core::Clock& clock, QString path, QObject* parent)
    : services::Hotkeys(parent), m_platform(platform), m_controller(controller), m_panel(panel), m_clock(clock),
      m_accelerators(defaultAccelerators()), m_path(std::move(path))
{
}

HotkeyService::~HotkeyService()
{
    if (m_started)
        unregisterAll();
}

void HotkeyService::unregisterAll()
{
    // An id without a combination is passed over by the system layer.
    for (const HotkeyAction action : kHotkeyActions)
        m_platform.globalHotkeys().unregisterHotkey(idOf(action));
}

bool HotkeyService::registerWorking()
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

Result<HotkeyStatuses> HotkeyService::hotkeysGet()
{
    if (!m_started)
        return notStarted();
    return statuses();
}

Result<HotkeyStatuses> HotkeyService::hotkeysSet(HotkeyAction action, const QString& accelerator)
{
    if (!m_started)
        return notStarted();
    return change(action, accelerator);
}

Result<> HotkeyService::hotkeysPause(bool paused)
{
    if (!m_started)
        return Result<>::failure(notStarted().error());
    if (paused)
        pause();
    else if (resume())
        sendStatus();
    return services::Done{};
}

void HotkeyService::start()
{
    connect(&m_platform.globalHotkeys(), &platform::GlobalHotkeys::pressed, this, &HotkeyService::pressed);
    // A recorder cannot outlive the panel it sits in; a pause must not either, or the
    // hotkeys would stay off until the next start.
    connect(&m_controller, &DockPanelController::panelStatusChanged, this,
            [this](const services::PanelStatus& status) {
                if (!status.visible && resume())
                    sendStatus();
            });
    m_accelerators = loadAccelerators(m_path);
    // No duplicate test here: of two actions with the same combination in the file, the
    // system refuses the second, which then shows a conflict.
    registerWorking();
    m_started = true;
    sendStatus();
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
    if (m_paused)
        return;
    m_paused = true;
    unregisterAll();
}

bool HotkeyService::resume()
{
    if (!m_paused)
        return false;
    m_paused = false;
    // Another application may have taken a combination in the meantime.
    return registerWorking();
}

HotkeyStatuses HotkeyService::statuses() const
{
    HotkeyStatuses out;
    for (const HotkeyAction action : kHotkeyActions) {
        std::optional<HotkeyProblem> problem;
        if (const auto it = m_problems.constFind(action); it != m_problems.constEnd())
            problem = it.value();
        out.append(HotkeyStatus{action, at(m_accelerators, action), problem,
                                problem ? hotkeySuggestions(action, m_accelerators) : QStringList()});
    }
    return out;
}

HotkeyStatuses HotkeyService::change(HotkeyAction action, const QString& accelerator)
{
    // A change is made with every combination in place, so the system can say who holds
    // what: a pause not ended yet ends here.
    const bool resumeRefused = resume();
    const bool unchanged = sameAccelerator(accelerator, at(m_accelerators, action)) && !m_problems.contains(action);
    if (unchanged && !resumeRefused)
        return statuses();
    const HotkeyStatuses answer = unchanged ? statuses() : tryChange(action, accelerator);
    sendStatus();
    return answer;
}

HotkeyStatuses HotkeyService::tryChange(HotkeyAction action, const QString& accelerator)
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
        return statuses();
    }
    // A refused try leaves the action as it was; its problem is shown on it without
    // entering the problem map.
    HotkeyStatuses answer = statuses();
    answer[int(action)] = HotkeyStatus{action, old, problem, hotkeySuggestions(action, m_accelerators)};
    return answer;
}

void HotkeyService::sendStatus()
{
    services::sendEvent(this, "hotkeys:status", [this, now = statuses()] { emit hotkeysStatusChanged(now); });
}

void HotkeyService::pressed(int id, quint32 time)
{
    // The panel's opening time is counted from the key going down, not from this moment:
    // a busy main thread is part of what the user waits for.
    const std::optional<qint64> ago = m_platform.globalHotkeys().msSincePress(time);
    const qint64 pressedAt = m_clock.nowMs() - ago.value_or(0);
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
        if (m_panel.visible)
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
