#include "app/PageSide.h"
#include "kelu/buildconfig.h"
#include "platform/Platform.h"
#include "shell/Shell.h"
#include "shell/SingleInstance.h"
#include "store/credentials/KeychainCredentialStore.h"

#include <QApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

#include "ui/QmlModules.h"

namespace
{

constexpr int kStartFailed = 101;

int startFailed(const QString& reason)
{
    std::fprintf(stderr, "Der Start der Anwendung ist fehlgeschlagen: %s\n", qPrintable(reason));
    return kStartFailed;
}

// Changes made just before the quit are stored first; a database that does not answer
// within a few seconds does not keep the program from ending.
constexpr int kQuitWaitMs = 3000;

QCoro::Task<> quitWhenStored(kelu::app::PageSide& pages)
{
    QTimer::singleShot(kQuitWaitMs, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoro::Task<> stored = pages.localWritesSettled();
    co_await std::move(stored);
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace kelu;

    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{category}: %{message}"));

    // A second launch hands its arguments to the running process and ends. This happens
    // before any window system is touched, so a launch without a display (a browser's
    // URL handler in another session, a script) still reaches the running process.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    shell::SingleInstance instance(shell::SingleInstance::defaultName());
    if (instance.forwardToRunning(arguments, QDir::currentPath()))
        return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(build::kProductName));
    QApplication::setApplicationVersion(QString::fromLatin1(build::kVersion));
    QApplication::setDesktopFileName(QString::fromLatin1(build::kAppId));
    // Both windows are hidden at times (pause, fullscreen); the process lives on.
    QApplication::setQuitOnLastWindowClosed(false);

    if (!instance.listen()) {
        // Lost a race with a launch that started at the same moment.
        if (instance.forwardToRunning(arguments, QDir::currentPath()))
            return 0;
        return startFailed(instance.errorString());
    }

    const auto platform = platform::createNativePlatform();
    // QT_QUICK_BACKEND, when set, still chooses (for measuring and for odd drivers).
    if (platform->prefersSoftwareRendering() && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    store::KeychainCredentialStore credentials(QString::fromLatin1(build::kAppId));
    shell::Shell shell(*platform, credentials, shell::defaultFolders(*platform));
    QQmlEngine engine;
    kelu::ui::findQmlModules(engine);
    // The page side comes first, so its models hear the process's first events.
    app::PageSide pages(shell.services(), engine);
    pages.start();
    if (const auto error = shell.start(engine, QUrl(QStringLiteral("qrc:/qt/qml/Kelu/Ui/Main.qml"))))
        return startFailed(*error);

    QObject::connect(&instance, &shell::SingleInstance::launched, &shell,
                     [&shell](const QStringList& args, const QString&) { shell.handleLaunch(args, true); });
    QObject::connect(
        &shell, &shell::Shell::quitRequested, &app, [&pages] { quitWhenStored(pages); }, Qt::QueuedConnection);
    // A deep link that started the program is routed like one that arrives later.
    shell.handleLaunch(arguments, false);

    return QApplication::exec();
}
