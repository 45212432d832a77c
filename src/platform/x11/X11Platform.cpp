#include "platform/x11/X11Platform.h"

#include "kelu/buildconfig.h"
#include "platform/Logging.h"
#include "platform/x11/X11GlobalHotkeys.h"
#include "platform/x11/XcbConnection.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>
#include <private/qhighdpiscaling_p.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <xcb/xcb.h>

namespace kelu::platform
{

namespace
{

// Creates the folder chain; answers the file system's message on failure.
QString makePath(const QString& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir.toStdString()), ec);
    if (ec)
        return QString::fromLocal8Bit(ec.message().c_str());
    return {};
}

// Whether the [Desktop Entry] group of a desktop file says Hidden=true. Blanks around
// the equals sign do not count; other groups and comments are skipped.
bool desktopEntryHidden(const QByteArray& text)
{
    bool inEntry = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == "Hidden")
            return line.mid(eq + 1).trimmed() == "true";
    }
    return false;
}

// Escapes a value of type string of a desktop file.
QString escapeDesktopString(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The raw value of a window property of the given type and format; none when the window
// lacks it (or is gone).
std::optional<QByteArray> windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type, uint8_t format)
{
    const auto cookie = xcb_get_property(c, 0, window, property, type, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    std::optional<QByteArray> out;
    if (reply && reply->type == type && reply->format == format) {
        const int length = xcb_get_property_value_length(reply);
        out = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
    }
    std::free(reply);
    return out;
}

std::optional<uint32_t> cardinalProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type)
{
    const auto value = windowProperty(c, window, property, type, 32);
    if (!value || value->size() < 4)
        return std::nullopt;
    uint32_t out = 0;
    std::memcpy(&out, value->constData(), sizeof(out));
    return out;
}

// The window's rectangle on the screen: its size from the server, its position
// translated from its (window manager's) parent to the root.
std::optional<QRect> rootGeometry(xcb_connection_t* c, xcb_window_t window, xcb_window_t root)
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* position =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    std::optional<QRect> out;
    if (geometry && position)
        out = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(position);
    return out;
}

// Whether one of this process's own windows has the id. Windows without a native window
// are skipped: asking them for their id would create one.
bool ownWindow(xcb_window_t id)
{
    const auto windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [id](const QWindow* w) { return w->handle() && xcb_window_t(w->winId()) == id; });
}

Monitor toMonitor(const QScreen& screen)
{
    Monitor m;
    m.name = screen.name();
    m.scale = screen.devicePixelRatio();
    // The platform screen keeps the device's own pixels (every QScreen is made from one).
    // Scaling QScreen's logical rectangles instead would be wrong beside a screen of
    // another scale, and at fractional scales: Qt keeps a screen's logical origin at its
    // native origin, scales only the size, and rounds.
    const QPlatformScreen* native = screen.handle();
    m.bounds = native->geometry();
    m.workArea = native->availableGeometry();
    return m;
}

} // namespace

X11Platform::X11Platform(QString dbusConnection) : m_dbusConnection(std::move(dbusConnection)) {}

X11Platform::~X11Platform() = default;

GlobalHotkeys& X11Platform::globalHotkeys()
{
    if (!m_hotkeys)
        m_hotkeys = std::make_unique<X11GlobalHotkeys>();
    return *m_hotkeys;
}

NotificationStateResult X11Platform::userNotificationState() const
{
    // X11 has nothing like it: full-screen windows say so only through their own window
    // state, not what kind of application they are.
    return {NotificationState::AcceptsNotifications, QStringLiteral("unter X11 nicht verfügbar")};
}

QString X11Platform::roamingAppDataDir() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString X11Platform::localAppDataDir() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

PathResult X11Platform::downloadsDir() const
{
    // Qt reads XDG_DOWNLOAD_DIR from user-dirs.dirs and falls back to ~/Downloads. An
    // entry that points at the home folder itself is how xdg-user-dirs marks a folder the
    // user turned off; files then have no Downloads folder to go to.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (path.isEmpty() || QDir::cleanPath(path) == QDir::cleanPath(QDir::homePath()))
        return {{}, QStringLiteral("kein Downloads-Ordner")};
    return {QDir::cleanPath(path), {}};
}

QCoro::Task<bool> X11Platform::revealInFileManager(QString filePath)
{
    QDBusConnection bus =
        m_dbusConnection.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_dbusConnection);
    if (!bus.isConnected()) {
        qCInfo(lcPlatform) << "no session bus to ask the file manager on";
        co_return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QString::fromLatin1(QUrl::fromLocalFile(filePath).toEncoded())} << QString();
    // The bus itself answers ServiceUnknown when no file manager is running or can be
    // started for the name, so one asynchronous call answers both questions without
    // blocking the event loop.
    QDBusPendingCallWatcher watcher(bus.asyncCall(call));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    if (watcher.isError()) {
        qCInfo(lcPlatform) << "file manager did not show the file:" << watcher.error().name()
                           << watcher.error().message();
        co_return false;
    }
    co_return true;
}

QString X11Platform::autostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/autostart/") + QLatin1String(build::kAppId) + QLatin1String(".desktop");
}

QString X11Platform::desktopExecValue(const QString& programPath)
{
    // Inside double quotes the Exec rules want `"`, `` ` ``, `$` and `\` escaped with a
    // backslash; `%` starts a field code anywhere and is doubled. The whole value is then
    // a desktop-file string, whose own escapes apply first when it is read.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return escapeDesktopString(quoted);
}

BoolResult X11Platform::autostartEnabled()
{
    const QString path = autostartEntryPath();
    if (!QFileInfo::exists(path))
        return {false, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {false, file.errorString()};
    return {!desktopEntryHidden(file.readAll()), {}};
}

BoolResult X11Platform::setAutostartEnabled(bool enabled)
{
    const QString path = autostartEntryPath();
    if (enabled) {
        if (const QString error = makePath(QFileInfo(path).absolutePath()); !error.isEmpty())
            return {false, error};
        const QString entry = QStringLiteral("[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=%1\n"
                                             "Exec=%2\n"
                                             "X-GNOME-Autostart-enabled=true\n")
                                  .arg(escapeDesktopString(QString::fromUtf8(build::kProductName)),
                                       desktopExecValue(QCoreApplication::applicationFilePath()));
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {false, file.errorString()};
        file.write(entry.toUtf8());
        if (!file.commit())
            return {false, file.errorString()};
    } else if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        QFile file(path);
        if (!file.remove())
            return {false, file.errorString()};
    }
    return autostartEnabled();
}

QList<Monitor> X11Platform::monitors() const
{
    QList<Monitor> out;
    for (const QScreen* screen : QGuiApplication::screens())
        out.append(toMonitor(*screen));
    return out;
}

std::optional<Monitor> X11Platform::primaryMonitor() const
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return toMonitor(*screen);
    return std::nullopt;
}

std::optional<Monitor> X11Platform::monitorOf(const QWindow& window) const
{
    return monitorWithLargestOverlap(monitors(), windowGeometry(window));
}

std::optional<ForegroundWindow> X11Platform::foregroundWindow() const
{
    xcb_connection_t* c = xcbConnection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = rootWindow(c);
    // The window manager names the active client window on the root (EWMH); without a
    // window manager nothing is active.
    const auto active = cardinalProperty(c, root, internAtom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE)
        return std::nullopt;
    const auto rect = rootGeometry(c, *active, root);
    if (!rect)
        return std::nullopt; // gone in the meantime

    ForegroundWindow out;
    out.id = *active;
    out.rect = *rect;
    // WM_CLASS holds two NUL-terminated Latin-1 texts, the instance name and the class.
    if (const auto wmClass = windowProperty(c, *active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8)) {
        const QList<QByteArray> parts = wmClass->split('\0');
        if (parts.size() >= 2)
            out.className = QString::fromLatin1(parts.at(1));
    }
    if (ownWindow(*active))
        out.processId = QCoreApplication::applicationPid();
    else if (const auto pid = cardinalProperty(c, *active, internAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL))
        out.processId = *pid;
    out.monitor = nearestMonitor(monitors(), out.rect);
    return out;
}

QRect X11Platform::windowGeometry(const QWindow& window) const
{
    if (const QPlatformWindow* native = window.handle())
        return native->geometry();
    return QHighDpi::toNativeWindowGeometry(window.geometry(), &window);
}

void X11Platform::setWindowGeometry(QWindow& window, const QRect& physical)
{
    // With its platform window in place the rectangle can be exact (below); creating it
    // maps nothing.
    if (!window.handle())
        window.create();
    const QRect logical = QHighDpi::fromNativeWindowGeometry(physical, &window);
    window.setGeometry(logical);
    // Logical coordinates are whole numbers, so at a fractional scale not every physical
    // rectangle has one; the platform window then takes the exact rectangle.
    if (QPlatformWindow* native = window.handle();
        native && QHighDpi::toNativeWindowGeometry(logical, &window) != physical)
        native->setGeometry(physical);
}

void X11Platform::showWithoutActivating(QWindow& window)
{
    // The xcb plugin reads this property (what Qt::WA_ShowWithoutActivating sets for
    // widgets) when it maps the window and then sets _NET_WM_USER_TIME to 0, which tells
    // an EWMH window manager not to focus the new window. It is taken back at once so
    // that a later plain show() activates as usual.
    window.setProperty("_q_showWithoutActivating", true);
    window.show();
    window.setProperty("_q_showWithoutActivating", QVariant());
}

namespace
{

// Adds _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER each time the window is
// about to be mapped. The window manager drops _NET_WM_STATE when a window is withdrawn,
// and Qt merges its own states into what it finds on the unmapped window, so the atoms
// must be put back before every show; the show event comes right before the map.
class SkipTaskbarOnShow final : public QObject
{
public:
    explicit SkipTaskbarOnShow(QWindow* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            apply(*static_cast<QWindow*>(watched));
        return false;
    }

private:
    static void apply(QWindow& window)
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !window.handle())
            return;
        xcb_connection_t* c = x11->connection();
        const auto id = static_cast<xcb_window_t>(window.winId());
        const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
        QList<xcb_atom_t> atoms;
        const auto cookie = xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
            if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
                const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
                atoms = QList<xcb_atom_t>(data, data + xcb_get_property_value_length(reply) / 4);
            }
            std::free(reply);
        }
        for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
            const xcb_atom_t a = internAtom(c, name);
            if (a != XCB_ATOM_NONE && !atoms.contains(a))
                atoms.append(a);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(atoms.size()), atoms.constData());
        xcb_flush(c);
    }
};

} // namespace

void X11Platform::keepOutOfTaskbar(QWindow& window)
{
    new SkipTaskbarOnShow(&window);
}

std::unique_ptr<Platform> createNativePlatform()
{
    return std::make_unique<X11Platform>();
}

} // namespace kelu::platform
