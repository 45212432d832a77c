/*
 * Answers bridge commands without a process, so that a page still gets well-formed replies. Each
 * command goes through one chain of name checks in answer, which mostly builds its reply from
 * defaults plus the arguments and remembers nothing. The exceptions are the refresh token, kept in
 * a member, and exports, written to a folder on disk. For events, only panel:show has an effect:
 * it is delivered once, from the event loop, after the page subscribes.
 */
#include "bridge/StandaloneBridge.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace kelu::bridge
{

namespace
{

DockMode defaultDockMode()
{
    return {};
}

QList<HotkeyStatus> defaultHotkeys()
{
    return {{QStringLiteral("panel"), QStringLiteral("Ctrl+Alt+Space"), std::nullopt, {}},
            {QStringLiteral("capture"), QStringLiteral("Ctrl+Alt+N"), std::nullopt, {}},
            {QStringLiteral("command"), QStringLiteral("Ctrl+Alt+K"), std::nullopt, {}}};
}

} // namespace

// An empty folder argument selects a subfolder of the system's temporary directory. Nothing is
// created here; writeExport makes the folder when it is first needed.
StandaloneBridge::StandaloneBridge(QString exportFolder)
    : m_exportFolder(exportFolder.isEmpty() ? QDir::temp().filePath(QStringLiteral("kelu-widget-exports"))
                                            : std::move(exportFolder))
{
}

// The answer is computed without waiting on anything; the coroutine form only serves the shared
// interface.
QCoro::Task<BridgeResult<QJsonValue>> StandaloneBridge::invoke(QString command, QJsonObject args)
{
    co_return answer(command, args);
}

BridgeResult<QJsonValue> StandaloneBridge::answer(const QString& command, const QJsonObject& args)
{
    // A missing argument or one that is not a boolean counts as false.
    const auto flag = [&args](const char* key) { return args.value(QLatin1String(key)).toBool(); };

    if (command == QLatin1String("diagnostics_consent"))
        return QJsonValue(false);
    if (command == QLatin1String("updater_status"))
        return QJsonValue(UpdaterStatus{false, QStringLiteral("0.0.0")}.toJson());
    if (command == QLatin1String("autostart_get"))
        return QJsonValue(true);
    // Echoes the requested value without storing it, so autostart_get still answers true
    // afterwards.
    if (command == QLatin1String("autostart_set"))
        return QJsonValue(flag("enabled"));

    if (command == QLatin1String("dock_mode_get") || command == QLatin1String("dock_peek"))
        return QJsonValue(defaultDockMode().toJson());
    // Each dock reply starts from the defaults, so changes do not add up: collapsing and then
    // setting the side gives a second reply with the default collapsed state. The collapsed and
    // tab fields are set together here.
    if (command == QLatin1String("dock_set_collapsed")) {
        DockMode m = defaultDockMode();
        m.collapsed = m.tab = flag("collapsed");
        return QJsonValue(m.toJson());
    }
    if (command == QLatin1String("dock_set_auto_hide")) {
        DockMode m = defaultDockMode();
        m.autoHide = flag("enabled");
        return QJsonValue(m.toJson());
    }
    if (command == QLatin1String("dock_set_side")) {
        DockMode m = defaultDockMode();
        // The default side stays when the argument is missing or not text.
        m.side = args.value(QLatin1String("side")).toString(m.side);
        return QJsonValue(m.toJson());
    }

    if (command == QLatin1String("panel_toggle")) {
        // Only a text view is reported back; a missing or null one gives a status without a view.
        const QJsonValue view = args.value(QLatin1String("view"));
        return QJsonValue(
            PanelStatus{true, view.isString() ? std::optional(view.toString()) : std::nullopt, false}
                .toJson());
    }
    if (command == QLatin1String("panel_set_focus_mode"))
        return QJsonValue(PanelStatus{false, std::nullopt, flag("enabled")}.toJson());

    if (command == QLatin1String("hotkeys_get"))
        return QJsonValue(toJsonArray(defaultHotkeys()));
    // Changes a fresh copy of the defaults, so the reply shows the new accelerator but a later
    // hotkeys_get does not. An unknown action returns the list unchanged.
    if (command == QLatin1String("hotkeys_set")) {
        QList<HotkeyStatus> list = defaultHotkeys();
        for (auto& h : list)
            if (h.action == args.value(QLatin1String("action")).toString())
                h.accelerator = args.value(QLatin1String("accelerator")).toString();
        return QJsonValue(toJsonArray(list));
    }

    if (command == QLatin1String("privacy_get"))
        return QJsonValue(Privacy{}.toJson());
    if (command == QLatin1String("privacy_set_hide_from_capture")) {
        Privacy p;
        p.hideFromCapture = flag("enabled");
        return QJsonValue(p.toJson());
    }
    if (command == QLatin1String("privacy_set_hide_in_fullscreen")) {
        Privacy p;
        p.hideInFullscreen = flag("enabled");
        return QJsonValue(p.toJson());
    }

    if (command == QLatin1String("export_save"))
        return writeExport(args);

    // JSON null stands for no token. The token lives only as long as this object.
    if (command == QLatin1String("auth_token_get"))
        return m_refreshToken ? QJsonValue(*m_refreshToken) : QJsonValue();
    if (command == QLatin1String("auth_token_set")) {
        m_refreshToken = args.value(QLatin1String("token")).toString();
        return QJsonValue();
    }
    if (command == QLatin1String("auth_token_clear")) {
        m_refreshToken.reset();
        return QJsonValue();
    }

    // Everything else (updater_check among them) does nothing.
    return QJsonValue();
}

// Takes the last part of the given name, so "a/week.json" is written as "week.json" in the export
// folder, and answers with that name, not the full path.
BridgeResult<QJsonValue> StandaloneBridge::writeExport(const QJsonObject& args)
{
    // Like a browser download: the file lands in one folder under its own name; a name
    // cannot point elsewhere.
    const QString name = QFileInfo(args.value(QLatin1String("fileName")).toString()).fileName();
    // These can remain after the directory part is cut off, for example from "a/" or "a/..", and
    // would name no file or a folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return BridgeResult<QJsonValue>::failure(QStringLiteral("invalid_name"));
    // Also succeeds when the folder already exists.
    if (!QDir().mkpath(m_exportFolder))
        return BridgeResult<QJsonValue>::failure(QStringLiteral("Ordner kann nicht angelegt werden"));
    QFile file(QDir(m_exportFolder).filePath(name));
    // An earlier export of the same name is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return BridgeResult<QJsonValue>::failure(file.errorString());
    file.write(args.value(QLatin1String("contents")).toString().toUtf8());
    return QJsonValue(name);
}

Subscription StandaloneBridge::listen(const QString& event, QObject* context,
                                      std::function<void(const QJsonValue&)> handler)
{
    // Other events never occur here, so the handler is dropped and ending the subscription does
    // nothing.
    if (event != QLatin1String("panel:show"))
        return Subscription([] {});
    // Without a shell nobody shows the panel, so the page opens on home by itself, once.
    auto live = std::make_shared<bool>(true);
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    // Read now, not in the timer: the lambda does not capture this bridge and so can still run
    // after it is gone.
    const double now = nowMs();
    // A zero timer waits for the event loop, so the caller holds its subscription before the
    // handler runs. The handler is skipped if the subscription has ended or its context is
    // destroyed by then.
    QTimer::singleShot(0, [live, guard, guarded, now, handler = std::move(handler)] {
        if (*live && (!guarded || guard))
            handler(PanelShow{QStringLiteral("home"), now, std::nullopt, QStringLiteral("other")}.toJson());
    });
    // The flag is shared with the timer's lambda, so ending the subscription early cancels the
    // pending show whichever of the two lives longer.
    return Subscription([live] { *live = false; });
}

} // namespace kelu::bridge
