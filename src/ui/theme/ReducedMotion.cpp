/*
 * Decides whether animations should be cut by asking several sources in turn and stopping at the
 * first that answers. The environment override comes before a system query whose implementation is
 * picked at compile time. A source without an answer returns an empty optional, which is kept
 * apart from a definite "off". The system queries tell whether animations are enabled, so the last
 * step inverts their answer.
 */
#include "ui/theme/ReducedMotion.h"

#include "ui/theme/Logging.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#endif

namespace kelu::ui
{

namespace
{

#if defined(Q_OS_WIN)

std::optional<bool> systemAnimationsEnabled()
{
    BOOL enabled = TRUE;
    // The return value tells only whether the query worked; the setting itself arrives in
    // `enabled`.
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0))
        return std::nullopt;
    return enabled != FALSE;
}

#elif defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)

// A start-up read: a desktop without the portal or gsettings must not hold the windows up
// for long.
constexpr int kTimeoutMs = 500;

std::optional<bool> fromPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Read answers the value wrapped in a variant, older portals in two.
    QVariant value = reply.arguments().constFirst();
    while (value.typeId() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // Another type counts as no answer instead of being converted, because QVariant would turn a
    // text such as "no" into true.
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<bool> fromGsettings()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                            QStringLiteral("enable-animations")});
    // A program that fails to start, runs too long or exits with an error gives no answer. The
    // second wait lets the killed child end before `process` is destroyed; with a portal timeout
    // before it, the waits can add up to about 3 × 500 ms.
    if (!process.waitForFinished(kTimeoutMs) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(kTimeoutMs);
        return std::nullopt;
    }
    // The output ends in a line break, which would defeat the exact comparisons below.
    const QByteArray answer = process.readAllStandardOutput().trimmed();
    if (answer == "true")
        return true;
    if (answer == "false")
        return false;
    return std::nullopt;
}

std::optional<bool> systemAnimationsEnabled()
{
    // This tests whether there is an answer, not what it is: a portal that says false is final,
    // and gsettings is not asked.
    if (const auto portal = fromPortal())
        return portal;
    return fromGsettings();
}

#else

std::optional<bool> systemAnimationsEnabled()
{
    return std::nullopt;
}

#endif

} // namespace

std::optional<bool> reducedMotionOverride(const QByteArray& value)
{
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return std::nullopt;
}

bool prefersReducedMotion()
{
    // An unset variable reads as an empty array and so gives no override. "0" gives an override
    // holding false, which returns here without asking the system.
    if (const auto forced = reducedMotionOverride(qgetenv("KELU_REDUCED_MOTION")))
        return *forced;
    const auto enabled = systemAnimationsEnabled();
    if (!enabled)
        qCDebug(lcUi) << "the system's animation setting is unknown; full motion";
    return enabled ? !*enabled : false;
}

} // namespace kelu::ui
