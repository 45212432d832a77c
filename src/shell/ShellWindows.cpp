/*
 * Creates one QQuickView for each row of the window table and keeps it hidden until showInitial().
 * Both views load the same page and share one engine; the windowLabel property tells the page
 * which window it is in. Between the two calls the windows exist natively, so they can be placed
 * before they are seen.
 */
#include "shell/ShellWindows.h"

#include "platform/Platform.h"

#include <QQmlEngine>
#include <QSurfaceFormat>
#include <QWindow>

namespace kelu::shell
{

namespace
{
// The largest size Qt accepts for a window (its own QWINDOWSIZE_MAX is private).
constexpr int kMaxWindowSize = (1 << 24) - 1;
} // namespace

ShellWindows::ShellWindows(platform::Platform& platform) : m_platform(platform) {}

ShellWindows::~ShellWindows() = default;

void setFixedGeometry(platform::Platform& platform, QWindow& window, const QRect& physical)
{
    // The limits from the previous call would hold the window to its old size, so they are lifted
    // first.
    window.setMinimumSize(QSize(0, 0));
    window.setMaximumSize(QSize(kMaxWindowSize, kMaxWindowSize));
    platform.setWindowGeometry(window, physical);
    // The limits are read back from the window because Qt counts them in device-independent
    // pixels: with Qt scaling at 150 %, a dock 84 physical pixels wide has a size of 56.
    window.setMinimumSize(window.size());
    window.setMaximumSize(window.size());
}

std::unique_ptr<QQuickView> ShellWindows::makeWindow(QQmlEngine& engine, const QUrl& page,
                                                     const WindowSpec& spec, QString* error)
{
    auto view = std::make_unique<QQuickView>(&engine, nullptr);
    const QString label = QString::fromLatin1(spec.label);
    view->setObjectName(label);
    view->setTitle(label);
    view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::NoDropShadowWindowHint);
    // The transparent colour needs an alpha channel, and the format must be set before the native
    // window is created.
    QSurfaceFormat format = view->format();
    format.setAlphaBufferSize(8);
    view->setFormat(format);
    view->setColor(Qt::transparent);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(spec.initialSize);
    view->setMinimumSize(spec.initialSize);
    view->setMaximumSize(spec.initialSize);
    m_platform.keepOutOfTaskbar(*view);
    // Must precede setSource(), which builds the root object with these properties.
    view->setInitialProperties({{QStringLiteral("windowLabel"), label}});
    view->setSource(page);
    // A page still loading counts as failed too, so `page` must be one that loads at once, such as
    // a local file or a resource.
    if (view->status() != QQuickView::Ready) {
        QStringList messages;
        for (const auto& e : view->errors())
            messages << e.toString();
        *error = messages.join(QLatin1Char('\n'));
        return nullptr;
    }
    return view;
}

void ShellWindows::showInitial()
{
    for (const WindowSpec& spec : kWindowTable) {
        // Compares the text, not the pointers; a label other than "dock" means the panel.
        QQuickView* view = QLatin1String(spec.label) == QLatin1String("dock") ? m_dock.get() : m_panel.get();
        if (view && spec.visibleAfterCreation)
            m_platform.showWithoutActivating(*view);
    }
}

std::optional<QString> ShellWindows::create(QQmlEngine& engine, const QUrl& page)
{
    for (const WindowSpec& spec : kWindowTable) {
        QString error;
        auto view = makeWindow(engine, page, spec, &error);
        if (!view)
            return QStringLiteral("Seite für Fenster %1 nicht geladen: %2")
                .arg(QString::fromLatin1(spec.label), error);
        // Makes the native window without showing it. If a later row fails, the windows already
        // stored stay.
        view->create();
        (QLatin1String(spec.label) == QLatin1String("dock") ? m_dock : m_panel) = std::move(view);
    }
    return std::nullopt;
}

} // namespace kelu::shell
