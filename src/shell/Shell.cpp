#include "shell/Shell.h"

#include "i18n/TrayTexts.h"

#include "kelu/buildconfig.h"
#include "platform/Platform.h"
#include "shell/BlurCheck.h"
#include "shell/DeepLinks.h"
#include "shell/Diagnostics.h"
#include "shell/DockCommands.h"
#include "shell/DockDrag.h"
#include "shell/DockPanelController.h"
#include "shell/DockStore.h"
#include "shell/FirstStart.h"
#include "shell/HotkeyService.h"
#include "shell/Logging.h"
#include "shell/MonitorFollower.h"
#include "shell/ShellWindows.h"
#include "shell/Timing.h"
#include "store/CommandTable.h"
#include "store/EventBus.h"
#include "store/ExportSaver.h"
#include "store/LocalDbService.h"
#include "store/TokenCommands.h"

#include <QDir>
#include <functional>

namespace kelu::shell
{

ShellFolders defaultFolders(const platform::Platform& platform)
{
    const QString appId = QString::fromLatin1(build::kAppId);
    return {QDir(platform.roamingAppDataDir()).filePath(appId),
            QDir(platform.localAppDataDir()).filePath(appId)};
}

Shell::Shell(platform::Platform& platform, store::CredentialStore& credentials, ShellFolders folders,
             QObject* parent)
    : Shell(nullptr, platform, credentials, std::move(folders), parent)
{
}

Shell::Shell(platform::Platform& platform, store::CredentialStore& credentials, ShellFolders folders,
             Timing& timing, QObject* parent)
    : Shell(&timing, platform, credentials, std::move(folders), parent)
{
}

Shell::Shell(Timing* timing, platform::Platform& platform, store::CredentialStore& credentials,
             ShellFolders folders, QObject* parent)
    : QObject(parent), m_platform(platform), m_credentials(credentials), m_folders(std::move(folders)),
      m_systemTiming(timing ? nullptr : std::make_unique<SystemTiming>()),
      m_timing(timing ? *timing : *m_systemTiming), m_events(std::make_unique<store::EventBus>()),
      m_commands(std::make_unique<store::CommandTable>())
{
    m_diagnostics.path = QDir(m_folders.settings).filePath(QStringLiteral("diagnostics.json"));
    m_dock.path = QDir(m_folders.settings).filePath(QStringLiteral("dock.json"));

    m_windows = std::make_unique<ShellWindows>(m_platform);
    m_dockPanel = std::make_unique<DockPanelController>(m_platform, *m_events, m_dock, m_panel);
    m_dockDrag = std::make_unique<DockDrag>(m_platform, *m_dockPanel, m_dock);
    m_follower = std::make_unique<MonitorFollower>(m_platform, *m_dockPanel, m_dock, m_panel, m_timing);
    m_deepLinks = std::make_unique<DeepLinkRouter>(*m_dockPanel, *m_events);
    m_hotkeys =
        std::make_unique<HotkeyService>(m_platform, *m_events, *m_dockPanel, m_panel, m_timing,
                                        QDir(m_folders.settings).filePath(QStringLiteral("hotkeys.json")));

    m_localDb = std::make_unique<store::LocalDbService>(
        QDir(m_folders.data).filePath(QStringLiteral("local.db")), m_credentials);
    m_exports = std::make_unique<store::ExportSaver>(
        [this] {
            const auto r = m_platform.downloadsDir();
            return store::ExportSaver::Folder{r.path, r.error};
        },
        [this](QString path) { return m_platform.revealInFileManager(std::move(path)); });

    // The whole command table exists before any window does.
    registerShellCommands();
}

Shell::~Shell() = default;

void Shell::registerShellCommands()
{
    registerDiagnosticsCommands(*m_commands, m_diagnostics);
    store::registerTokenCommands(*m_commands, m_credentials);
    m_localDb->registerCommands(*m_commands);
    store::registerExportCommand(*m_commands, *m_exports);
    registerDockCommands(*m_commands, *m_dockPanel, *m_dockDrag, m_dock, m_panel, m_timing);
    m_hotkeys->registerCommands(*m_commands);

    m_commands->addSync(QStringLiteral("tray_set_locale"), [this](const store::Args& args) {
        const QString locale = i18n::languageCode(i18n::trayLanguage(args.string(QStringLiteral("locale"))));
        QMutexLocker lock(&m_tray.lock);
        m_tray.locale = locale;
        return store::CommandResult::success();
    });
    m_commands->addSync(QStringLiteral("shell_quit"), [this](const store::Args&) {
        emit quitRequested();
        return store::CommandResult::success();
    });
}

std::optional<QString> Shell::start(QQmlEngine& engine, const QUrl& page)
{
    Q_ASSERT(!m_started);
    if (const auto error = m_windows->create(engine, page))
        return error;
    m_dockPanel->setWindows(m_windows->dock(), m_windows->panel());
    // The window-event handler: leaving both windows for another application hides the
    // panel.
    m_focus = std::make_unique<QtWindowFocus>(m_windows->dock(), m_windows->panel());
    m_blurCheck = std::make_unique<BlurCheck>(*m_focus, *m_dockPanel, m_panel, m_timing);
    if (const auto error = runStartupSequence())
        return error;
    m_windows->showInitial();
    m_started = true;
    return std::nullopt;
}

std::optional<QString> Shell::runStartupSequence()
{
    struct Step {
        const char* name;
        std::function<std::optional<QString>()> run;
    };
    const auto nothingYet = [] { return std::optional<QString>(); };
    const std::vector<Step> steps{
        {"diagnostics consent",
         [this] {
             loadDiagnosticsConsent(m_diagnostics);
             return std::optional<QString>();
         }},
        {"dock settings",
         [this] {
             m_dock.store = loadDockStore(m_dock.path);
             return std::optional<QString>();
         }},
        {"dock placement", [this] { return m_dockPanel->placeDock(); }},
        // The dock and panel state already exist as members; the local database opens with
        // its first command, not here.
        {"process state", nothingYet},
        {"tray", nothingYet},
        {"autostart",
         [this] {
             enableAutostartOnFirstStart(m_platform,
                                         QDir(m_folders.settings).filePath(QStringLiteral("autostart.json")));
             return std::optional<QString>();
         }},
        {"hotkeys",
         [this] {
             m_hotkeys->start();
             return std::optional<QString>();
         }},
        {"privacy", nothingYet},
        {"watchers",
         [this] {
             m_follower->start();
             return std::optional<QString>();
         }},
        // Second launches reach handleLaunch() through the single-instance socket, which
        // main() connects once the start has succeeded.
        {"deep links", nothingYet},
    };
    for (const Step& step : steps) {
        qCDebug(lcShell) << "start-up:" << step.name;
        if (const auto error = step.run())
            return QStringLiteral("%1: %2").arg(QString::fromLatin1(step.name), *error);
    }
    return std::nullopt;
}

QString Shell::trayLocale()
{
    QMutexLocker lock(&m_tray.lock);
    return m_tray.locale;
}

void Shell::handleLaunch(const QStringList& arguments, bool secondLaunch)
{
    if (secondLaunch)
        m_deepLinks->secondLaunch(arguments);
    else
        m_deepLinks->route(deepLinksIn(arguments));
}

} // namespace kelu::shell
