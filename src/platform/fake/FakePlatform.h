#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakeGlobalHotkeys.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

namespace kelu::platform
{

// Platform for tests: everything scripted by the test, every call recorded. Window
// geometry is taken as given (physical equals logical) and also applied to the QWindow,
// so code reading the QWindow sees the same rectangle.
class FakePlatform final : public Platform
{
public:
    FakePlatform();

    // --- scripting ---
    void setRoamingAppDataDir(const QString& dir) { m_roaming = dir; }
    void setLocalAppDataDir(const QString& dir) { m_local = dir; }
    void setDownloadsDir(const QString& dir);       // clears a scripted error
    void setDownloadsError(const QString& message); // downloadsDir() fails with it
    void setRevealResult(bool result) { m_revealResult = result; }
    // The monitors in the system's order; `primaryIndex` -1 means no primary monitor.
    void setMonitors(QList<Monitor> monitors, int primaryIndex = 0);
    // Autostart: the stored state, and a message every autostart call fails with while
    // it is not empty (the state then stays as it is).
    void setAutostartState(bool enabled) { m_autostart = enabled; }
    void setAutostartFailure(const QString& message) { m_autostartFailure = message; }
    // The window the user works in; none when empty. A window scripted without a monitor
    // gets the nearest of the scripted monitors when asked for.
    void setForegroundWindow(std::optional<ForegroundWindow> window) { m_foreground = std::move(window); }
    // What userNotificationState() answers; accepting notifications until set.
    void setNotificationState(NotificationStateResult state) { m_notificationState = std::move(state); }
    // The hotkeys, to refuse combinations and press them.
    FakeGlobalHotkeys& hotkeys() { return m_hotkeys; }

    // --- records ---
    const QStringList& revealedFiles() const { return m_revealed; }
    bool autostartState() const { return m_autostart; }
    const QList<bool>& autostartRequests() const { return m_autostartRequests; }
    // The last geometry set for the window, if any.
    std::optional<QRect> geometrySetFor(const QWindow& window) const;
    struct GeometryCall {
        QPointer<QWindow> window;
        QRect physical;
    };
    const QList<GeometryCall>& geometryCalls() const { return m_geometryCalls; }
    // Every window shown without activation, in call order (repeats included).
    const QList<QPointer<QWindow>>& shownWithoutActivating() const { return m_shown; }
    int showCount(const QWindow& window) const;
    bool keptOutOfTaskbar(const QWindow& window) const { return m_outOfTaskbar.contains(&window); }

    // --- Platform ---
    QString roamingAppDataDir() const override { return m_roaming; }
    QString localAppDataDir() const override { return m_local; }
    PathResult downloadsDir() const override;
    QCoro::Task<bool> revealInFileManager(QString filePath) override;
    BoolResult autostartEnabled() override;
    BoolResult setAutostartEnabled(bool enabled) override;
    QList<Monitor> monitors() const override { return m_monitors; }
    std::optional<Monitor> primaryMonitor() const override;
    std::optional<Monitor> monitorOf(const QWindow& window) const override;
    std::optional<ForegroundWindow> foregroundWindow() const override;
    QRect windowGeometry(const QWindow& window) const override;
    void setWindowGeometry(QWindow& window, const QRect& physical) override;
    void showWithoutActivating(QWindow& window) override;
    void keepOutOfTaskbar(QWindow& window) override { m_outOfTaskbar.insert(&window); }
    GlobalHotkeys& globalHotkeys() override { return m_hotkeys; }
    NotificationStateResult userNotificationState() const override { return m_notificationState; }

private:
    QString m_roaming;
    QString m_local;
    QString m_downloads;
    QString m_downloadsError;
    bool m_revealResult = true;
    QStringList m_revealed;
    QList<Monitor> m_monitors;
    int m_primary = -1;
    bool m_autostart = false;
    QString m_autostartFailure;
    QList<bool> m_autostartRequests;
    std::optional<ForegroundWindow> m_foreground;
    QHash<const QWindow*, QRect> m_geometry;
    QList<GeometryCall> m_geometryCalls;
    QList<QPointer<QWindow>> m_shown;
    QSet<const QWindow*> m_outOfTaskbar;
    NotificationStateResult m_notificationState;
    FakeGlobalHotkeys m_hotkeys;
    QObject m_connections; // ends the window watches together with this object
};

} // namespace kelu::platform
