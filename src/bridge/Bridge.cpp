/*
 * Gives typed methods to commands and events that travel as names with JSON. An operation packs
 * its arguments into an object and goes through call(), which awaits invoke() and lets decode()
 * turn the answer into the declared type or a failure. Events run the other way: the on... methods
 * register with listen() and convert the payload before the handler sees it, and the broadcast
 * methods send two of the same events out. Opening an address is the exception; it goes straight
 * to the desktop services and answers at once.
 */
#include "bridge/Bridge.h"

#include "bridge/Logging.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QUrl>

namespace kelu::bridge
{

namespace
{

// Lets decode() recognise a QList at compile time and, through Item, learn which element type to
// read.
template <typename> struct IsList : std::false_type {
};
template <typename T> struct IsList<QList<T>> : std::true_type {
    using Item = T;
};

// The failure is built for QJsonValue, whatever type was asked for; decode() takes just its error
// text and wraps it in a result of its own type.
BridgeResult<QJsonValue> unexpected(const QString& command)
{
    return BridgeResult<QJsonValue>::failure(QStringLiteral("unerwartete Antwort auf %1").arg(command));
}

// Turns a command's JSON answer into the operation's type; an answer of the wrong shape
// counts as a failure of the command.
template <typename T> BridgeResult<T> decode(const QString& command, const BridgeResult<QJsonValue>& r)
{
    // A failed command keeps its own error; the shape of the value is checked only after success.
    if (!r.ok())
        return BridgeResult<T>::failure(r.error());
    const QJsonValue& v = r.value();
    const auto bad = [&] { return BridgeResult<T>::failure(unexpected(command).error()); };
    // The branch is chosen at compile time from T. For Done the answer is not looked at, so any
    // shape counts as success. A type without a branch of its own ends in the last one and needs a
    // static fromJson that yields something testable and dereferenceable.
    if constexpr (std::is_same_v<T, Done>) {
        return Done{};
    } else if constexpr (std::is_same_v<T, QJsonValue>) {
        return v;
    } else if constexpr (std::is_same_v<T, bool>) {
        return v.isBool() ? BridgeResult<T>(v.toBool()) : bad();
    } else if constexpr (std::is_same_v<T, QString>) {
        return v.isString() ? BridgeResult<T>(v.toString()) : bad();
    } else if constexpr (std::is_same_v<T, std::optional<QString>>) {
        // Null is a valid answer here and means "no value". An undefined value is not null and not
        // a string, so it still fails.
        if (v.isNull())
            return T(std::nullopt);
        return v.isString() ? BridgeResult<T>(T(v.toString())) : bad();
    } else if constexpr (IsList<T>::value) {
        auto list = listFromJson<typename IsList<T>::Item>(v);
        return list ? BridgeResult<T>(*list) : bad();
    } else {
        auto record = T::fromJson(v);
        return record ? BridgeResult<T>(*record) : bad();
    }
}

// Command and arguments are taken by value because the coroutine can outlive the caller's
// temporaries. The bridge is a reference and has to live until the answer is there.
template <typename T>
QCoro::Task<BridgeResult<T>> call(Bridge& bridge, QString command, QJsonObject args = {})
{
    // The command is copied, not moved, since decode() needs its name afterwards for the error
    // text.
    auto task = bridge.invoke(command, std::move(args));
    const auto r = co_await task;
    co_return decode<T>(command, r);
}

} // namespace

QCoro::Task<BridgeResult<bool>> Bridge::diagnosticsConsent()
{
    // The answer must be a JSON bool: true gives true, while 1 or "true" gives a failure, not a
    // converted value.
    return call<bool>(*this, QStringLiteral("diagnostics_consent"));
}
QCoro::Task<BridgeResult<>> Bridge::setDiagnosticsConsent(bool enabled)
{
    return call<Done>(*this, QStringLiteral("diagnostics_set_consent"),
                      {{QStringLiteral("enabled"), enabled}});
}
QCoro::Task<BridgeResult<>> Bridge::diagnosticsTestPanic()
{
    return call<Done>(*this, QStringLiteral("diagnostics_test_panic"));
}

QCoro::Task<BridgeResult<UpdaterStatus>> Bridge::updaterStatus()
{
    return call<UpdaterStatus>(*this, QStringLiteral("updater_status"));
}
QCoro::Task<BridgeResult<QJsonValue>> Bridge::updaterCheck(QString channel)
{
    // The answer is passed on as raw JSON without a check of its shape, so the caller has to
    // inspect it.
    return call<QJsonValue>(*this, QStringLiteral("updater_check"), {{QStringLiteral("channel"), channel}});
}
QCoro::Task<BridgeResult<>> Bridge::updaterInstall(QString channel)
{
    return call<Done>(*this, QStringLiteral("updater_install"), {{QStringLiteral("channel"), channel}});
}

QCoro::Task<BridgeResult<>> Bridge::dragStart()
{
    return call<Done>(*this, QStringLiteral("dock_drag_start"));
}
QCoro::Task<BridgeResult<>> Bridge::dragTo(double delta)
{
    return call<Done>(*this, QStringLiteral("dock_drag_to"), {{QStringLiteral("delta"), delta}});
}
QCoro::Task<BridgeResult<>> Bridge::dragEnd()
{
    return call<Done>(*this, QStringLiteral("dock_drag_end"));
}

QCoro::Task<BridgeResult<>> Bridge::pause(double untilMs)
{
    return call<Done>(*this, QStringLiteral("shell_pause"), {{QStringLiteral("untilMs"), untilMs}});
}
QCoro::Task<BridgeResult<>> Bridge::resume()
{
    return call<Done>(*this, QStringLiteral("shell_resume"));
}
QCoro::Task<BridgeResult<>> Bridge::quit()
{
    return call<Done>(*this, QStringLiteral("shell_quit"));
}
QCoro::Task<BridgeResult<>> Bridge::setTrayLocale(QString locale)
{
    return call<Done>(*this, QStringLiteral("tray_set_locale"), {{QStringLiteral("locale"), locale}});
}

QCoro::Task<BridgeResult<bool>> Bridge::getAutostart()
{
    return call<bool>(*this, QStringLiteral("autostart_get"));
}
QCoro::Task<BridgeResult<bool>> Bridge::setAutostart(bool enabled)
{
    // The result is the state the command answers with, which need not be the one asked for;
    // callers should show that one.
    return call<bool>(*this, QStringLiteral("autostart_set"), {{QStringLiteral("enabled"), enabled}});
}

QCoro::Task<BridgeResult<DockMode>> Bridge::getDockMode()
{
    return call<DockMode>(*this, QStringLiteral("dock_mode_get"));
}
QCoro::Task<BridgeResult<DockMode>> Bridge::setDockCollapsed(bool collapsed)
{
    // Like the other dock mode commands, this one answers with a whole DockMode, so the caller can
    // take over the new state without asking again.
    return call<DockMode>(*this, QStringLiteral("dock_set_collapsed"),
                          {{QStringLiteral("collapsed"), collapsed}});
}
QCoro::Task<BridgeResult<DockMode>> Bridge::setDockAutoHide(bool enabled)
{
    return call<DockMode>(*this, QStringLiteral("dock_set_auto_hide"),
                          {{QStringLiteral("enabled"), enabled}});
}
QCoro::Task<BridgeResult<DockMode>> Bridge::setDockSide(QString side)
{
    return call<DockMode>(*this, QStringLiteral("dock_set_side"), {{QStringLiteral("side"), side}});
}
QCoro::Task<BridgeResult<DockMode>> Bridge::dockPeek(bool peek)
{
    return call<DockMode>(*this, QStringLiteral("dock_peek"), {{QStringLiteral("peek"), peek}});
}

QCoro::Task<BridgeResult<PanelStatus>> Bridge::togglePanel(std::optional<QString> view)
{
    // Without a view the key is still sent, with null as its value. requestedAt is the moment of
    // this call, taken before the command is on its way.
    return call<PanelStatus>(*this, QStringLiteral("panel_toggle"),
                             {{QStringLiteral("view"), view ? QJsonValue(*view) : QJsonValue()},
                              {QStringLiteral("requestedAt"), nowMs()}});
}
QCoro::Task<BridgeResult<>> Bridge::hidePanel()
{
    return call<Done>(*this, QStringLiteral("panel_hide"));
}
QCoro::Task<BridgeResult<PanelStatus>> Bridge::setFocusMode(bool enabled)
{
    return call<PanelStatus>(*this, QStringLiteral("panel_set_focus_mode"),
                             {{QStringLiteral("enabled"), enabled}});
}

QCoro::Task<BridgeResult<QList<HotkeyStatus>>> Bridge::getHotkeys()
{
    return call<QList<HotkeyStatus>>(*this, QStringLiteral("hotkeys_get"));
}
QCoro::Task<BridgeResult<QList<HotkeyStatus>>> Bridge::setHotkey(QString action, QString accelerator)
{
    // Setting one hotkey answers with the statuses as a list, the same type getHotkeys() gives, so
    // both results can be handled alike.
    return call<QList<HotkeyStatus>>(
        *this, QStringLiteral("hotkeys_set"),
        {{QStringLiteral("action"), action}, {QStringLiteral("accelerator"), accelerator}});
}

QCoro::Task<BridgeResult<>> Bridge::pauseHotkeys(bool paused)
{
    return call<Done>(*this, QStringLiteral("hotkeys_pause"), {{QStringLiteral("paused"), paused}});
}

QCoro::Task<BridgeResult<Privacy>> Bridge::getPrivacy()
{
    return call<Privacy>(*this, QStringLiteral("privacy_get"));
}
QCoro::Task<BridgeResult<Privacy>> Bridge::setHideFromCapture(bool enabled)
{
    return call<Privacy>(*this, QStringLiteral("privacy_set_hide_from_capture"),
                         {{QStringLiteral("enabled"), enabled}});
}
QCoro::Task<BridgeResult<Privacy>> Bridge::setHideInFullscreen(bool enabled)
{
    return call<Privacy>(*this, QStringLiteral("privacy_set_hide_in_fullscreen"),
                         {{QStringLiteral("enabled"), enabled}});
}

QCoro::Task<BridgeResult<QString>> Bridge::saveExport(QString fileName, QString contents)
{
    // The result is a plain QString, so a null answer counts as a failure here, unlike in
    // getRefreshToken().
    return call<QString>(*this, QStringLiteral("export_save"),
                         {{QStringLiteral("fileName"), fileName}, {QStringLiteral("contents"), contents}});
}

QCoro::Task<BridgeResult<std::optional<QString>>> Bridge::getRefreshToken()
{
    // The optional keeps two cases apart: a successful answer without a token is an empty
    // optional, a store that could not be read is a failure.
    return call<std::optional<QString>>(*this, QStringLiteral("auth_token_get"));
}
QCoro::Task<BridgeResult<>> Bridge::setRefreshToken(QString token)
{
    return call<Done>(*this, QStringLiteral("auth_token_set"), {{QStringLiteral("token"), token}});
}
QCoro::Task<BridgeResult<>> Bridge::clearRefreshToken()
{
    return call<Done>(*this, QStringLiteral("auth_token_clear"));
}

bool isOpenableUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
}

BridgeResult<> Bridge::openUrl(const QString& url)
{
    if (!isOpenableUrl(url))
        return BridgeResult<>::failure(QStringLiteral("Adresse nicht erlaubt"));
    // Parsed in the same strict mode as in the check, so the address that opens is the one that
    // was checked. Success means the desktop took the request, not that a page has loaded.
    if (!QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)))
        return BridgeResult<>::failure(QStringLiteral("Adresse konnte nicht geöffnet werden"));
    return Done{};
}

// Registers a handler for events whose payload is a record with a static fromJson. A payload that
// does not parse is logged and dropped, so the handler never gets a half-filled record. The
// definition sits in this source file, so it can be instantiated for the on... methods below but
// not from elsewhere.
template <typename T>
Subscription Bridge::listenTyped(const QString& event, QObject* context,
                                 std::function<void(const T&)> handler)
{
    // The name is captured by value because the warning may be written long after the caller's
    // string is gone.
    return listen(event, context, [event, handler = std::move(handler)](const QJsonValue& payload) {
        if (const auto record = T::fromJson(payload))
            handler(*record);
        else
            qCWarning(lcBridge) << "dropped event with an unexpected payload:" << event;
    });
}

// The counterpart for plain texts, which have no fromJson. An empty string is still a string and
// reaches the handler; null or a number is dropped.
Subscription Bridge::listenText(const QString& event, QObject* context,
                                std::function<void(const QString&)> handler)
{
    return listen(event, context, [event, handler = std::move(handler)](const QJsonValue& payload) {
        if (payload.isString())
            handler(payload.toString());
        else
            qCWarning(lcBridge) << "dropped event with an unexpected payload:" << event;
    });
}

Subscription Bridge::onShow(QObject* context, std::function<void(const PanelShow&)> handler)
{
    return listenTyped<PanelShow>(QStringLiteral("panel:show"), context, std::move(handler));
}
Subscription Bridge::onStatus(QObject* context, std::function<void(const PanelStatus&)> handler)
{
    return listenTyped<PanelStatus>(QStringLiteral("panel:status"), context, std::move(handler));
}
Subscription Bridge::onDockMode(QObject* context, std::function<void(const DockMode&)> handler)
{
    return listenTyped<DockMode>(QStringLiteral("dock:mode"), context, std::move(handler));
}
Subscription Bridge::onTrayPause(QObject* context, std::function<void(const QString&)> handler)
{
    return listenText(QStringLiteral("tray:pause"), context, std::move(handler));
}
Subscription Bridge::onOpenSettings(QObject* context, std::function<void()> handler)
{
    // The event itself is the message, so its payload is ignored and can never cause it to be
    // dropped.
    return listen(QStringLiteral("panel:settings"), context,
                  [handler = std::move(handler)](const QJsonValue&) { handler(); });
}
Subscription Bridge::onAuthCallback(QObject* context, std::function<void(const QString&)> handler)
{
    return listenText(QStringLiteral("auth:callback"), context, std::move(handler));
}
Subscription Bridge::onInviteLink(QObject* context, std::function<void(const QString&)> handler)
{
    return listenText(QStringLiteral("invite:open"), context, std::move(handler));
}
Subscription Bridge::onLocale(QObject* context, std::function<void(const QString&)> handler)
{
    return listenText(QStringLiteral("app:locale"), context, std::move(handler));
}
Subscription Bridge::onGameHint(QObject* context, std::function<void(const GameHint&)> handler)
{
    return listenTyped<GameHint>(QStringLiteral("game:hint"), context, std::move(handler));
}

Subscription Bridge::onHotkeyStatus(QObject* context, std::function<void(const QList<HotkeyStatus>&)> handler)
{
    // A list has no fromJson of its own, so listenTyped() cannot serve here; the same rule of
    // logging and dropping is repeated with listFromJson.
    return listen(QStringLiteral("hotkeys:status"), context,
                  [handler = std::move(handler)](const QJsonValue& payload) {
                      if (const auto statuses = listFromJson<HotkeyStatus>(payload))
                          handler(*statuses);
                      else
                          qCWarning(lcBridge) << "dropped event with an unexpected payload: hotkeys:status";
                  });
}

void Bridge::broadcastLocale(const QString& locale)
{
    // Event name and payload have to match onLocale(), which accepts nothing but a string.
    broadcast(QStringLiteral("app:locale"), locale);
}

void Bridge::broadcastGameHint(const GameHint& hint)
{
    // What toJson() writes must be readable by GameHint::fromJson, or listeners from onGameHint()
    // drop the event with a warning.
    broadcast(QStringLiteral("game:hint"), hint.toJson());
}

// A double, as JSON numbers are. Present-day times are around 1.7e12, far below 2^53, so no
// millisecond is lost.
double Bridge::nowMs() const
{
    return double(QDateTime::currentMSecsSinceEpoch());
}

} // namespace kelu::bridge
