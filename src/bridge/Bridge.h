#pragma once

#include "bridge/BridgeResult.h"
#include "bridge/Subscription.h"
#include "bridge/WireRecords.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <functional>
#include <optional>

namespace kelu::bridge
{

// The page's way to the process: each operation is a thin wrapper over one command or
// event. Subclasses decide where a command goes (ShellBridge: the process's command table;
// StandaloneBridge: a fallback that works without the process).
class Bridge
{
public:
    virtual ~Bridge() = default;

    // True when a process answers the commands (persistence, windows, credentials).
    virtual bool hasShell() const = 0;

    // A raw command call: JSON result or the process's error text.
    virtual QCoro::Task<BridgeResult<QJsonValue>> invoke(QString command, QJsonObject args = {}) = 0;
    // Subscribes `handler` to an event; it is never called once `context` is destroyed.
    virtual Subscription listen(const QString& event, QObject* context,
                                std::function<void(const QJsonValue&)> handler) = 0;
    // Sends an event to every page.
    virtual void broadcast(const QString& event, const QJsonValue& payload) = 0;

    QCoro::Task<BridgeResult<bool>> diagnosticsConsent();
    QCoro::Task<BridgeResult<>> setDiagnosticsConsent(bool enabled);
    QCoro::Task<BridgeResult<>> diagnosticsTestPanic();

    QCoro::Task<BridgeResult<UpdaterStatus>> updaterStatus();
    QCoro::Task<BridgeResult<QJsonValue>> updaterCheck(QString channel);
    QCoro::Task<BridgeResult<>> updaterInstall(QString channel);

    QCoro::Task<BridgeResult<>> dragStart();
    QCoro::Task<BridgeResult<>> dragTo(double delta);
    QCoro::Task<BridgeResult<>> dragEnd();

    QCoro::Task<BridgeResult<>> pause(double untilMs);
    QCoro::Task<BridgeResult<>> resume();
    QCoro::Task<BridgeResult<>> quit();
    QCoro::Task<BridgeResult<>> setTrayLocale(QString locale);

    QCoro::Task<BridgeResult<bool>> getAutostart();
    QCoro::Task<BridgeResult<bool>> setAutostart(bool enabled);

    QCoro::Task<BridgeResult<DockMode>> getDockMode();
    QCoro::Task<BridgeResult<DockMode>> setDockCollapsed(bool collapsed);
    QCoro::Task<BridgeResult<DockMode>> setDockAutoHide(bool enabled);
    QCoro::Task<BridgeResult<DockMode>> setDockSide(QString side);
    QCoro::Task<BridgeResult<DockMode>> dockPeek(bool peek);

    QCoro::Task<BridgeResult<PanelStatus>> togglePanel(std::optional<QString> view);
    QCoro::Task<BridgeResult<>> hidePanel();
    QCoro::Task<BridgeResult<PanelStatus>> setFocusMode(bool enabled);

    QCoro::Task<BridgeResult<QList<HotkeyStatus>>> getHotkeys();
    QCoro::Task<BridgeResult<QList<HotkeyStatus>>> setHotkey(QString action, QString accelerator);
    // Gives the global combinations back to the system while the settings record one, so
    // the keys reach the recorder; resumed by `false`, by a change and when the panel hides.
    QCoro::Task<BridgeResult<>> pauseHotkeys(bool paused);

    QCoro::Task<BridgeResult<Privacy>> getPrivacy();
    QCoro::Task<BridgeResult<Privacy>> setHideFromCapture(bool enabled);
    QCoro::Task<BridgeResult<Privacy>> setHideInFullscreen(bool enabled);

    QCoro::Task<BridgeResult<QString>> saveExport(QString fileName, QString contents);

    QCoro::Task<BridgeResult<std::optional<QString>>> getRefreshToken();
    QCoro::Task<BridgeResult<>> setRefreshToken(QString token);
    QCoro::Task<BridgeResult<>> clearRefreshToken();

    // Opens web, mail and telephone links with the system's handler; other schemes are
    // refused, so page content cannot start programs or open local files.
    virtual BridgeResult<> openUrl(const QString& url);

    Subscription onShow(QObject* context, std::function<void(const PanelShow&)> handler);
    Subscription onStatus(QObject* context, std::function<void(const PanelStatus&)> handler);
    Subscription onDockMode(QObject* context, std::function<void(const DockMode&)> handler);
    Subscription onTrayPause(QObject* context, std::function<void(const QString&)> handler);
    Subscription onOpenSettings(QObject* context, std::function<void()> handler);
    Subscription onAuthCallback(QObject* context, std::function<void(const QString&)> handler);
    Subscription onInviteLink(QObject* context, std::function<void(const QString&)> handler);
    Subscription onLocale(QObject* context, std::function<void(const QString&)> handler);
    Subscription onGameHint(QObject* context, std::function<void(const GameHint&)> handler);
    // hotkeys:status, the three hotkey statuses after the start and after each change. The
    // settings take their list from hotkeys_get and hotkeys_set; this is for watching.
    Subscription onHotkeyStatus(QObject* context, std::function<void(const QList<HotkeyStatus>&)> handler);

    void broadcastLocale(const QString& locale);
    void broadcastGameHint(const GameHint& hint);

protected:
    // The clock of the page, for requestedAt.
    virtual double nowMs() const;

private:
    template <typename T>
    Subscription listenTyped(const QString& event, QObject* context, std::function<void(const T&)> handler);
    Subscription listenText(const QString& event, QObject* context,
                            std::function<void(const QString&)> handler);
};

// Whether `url` may be handed to the system's opener.
bool isOpenableUrl(const QString& url);

} // namespace kelu::bridge
