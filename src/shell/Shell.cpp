/*
 * Builds the process side and brings it up in a fixed order. The constructor wires the controllers
 * and services around the shared m_dock and m_panel, without creating a window or loading the dock
 * settings. start() then creates the windows, hands them to the dock controller and the focus
 * check, runs the named start-up steps and shows what should be visible. Launch arguments go
 * through handleLaunch() to the deep link router.
 */
#include "shell/Shell.h"

#include "i18n/TrayTexts.h"

#include "core/Clock.h"
#include "core/Scheduler.h"
#include "kelu/buildconfig.h"
#include "platform/Platform.h"
#include "shell/BlurCheck.h"
#include "shell/DeepLinks.h"
#include "shell/Diagnostics.h"
#include "shell/DockPanelService.h"
#include "shell/DockDrag.h"
#include "shell/DockPanelController.h"
#include "shell/DockStore.h"
#include "shell/FirstStart.h"
#include "shell/HotkeyService.h"
#include "shell/Logging.h"
#include "shell/MonitorFollower.h"
#include "shell/LinksService.h"
#include "shell/ShellWindows.h"
#include "store/credentials/RefreshTokenSecrets.h"
#include "store/exports/ExportSaver.h"
#include "store/localdb/LocalDbService.h"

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

// Holds the real clock and timers; it exists only when the caller passed none of its own.
struct Shell::SystemTime {
    core::SystemClock clock;
    core::QtScheduler scheduler;
};

Shell::Shell(platform::Platform& platform, store::CredentialStore& credentials, ShellFolders folders,
             QObject* parent)
    : Shell(std::make_unique<SystemTime>(), nullptr, nullptr, platform, credentials, std::move(folders), parent)
{
}

Shell::Shell(platform::Platform& platform, store::CredentialStore& credentials, ShellFolders folders,
             const core::Clock& clock, core::Scheduler& scheduler, QObject* parent)
    : Shell(nullptr, &clock, &scheduler, platform, credentials, std::move(folders), parent)
{
}

// Both public constructors end here, with either `own` set or both pointers given, so the fallback
// to m_systemTime is never taken on null. Members initialise in the order the header declares
// them, so m_systemTime must stay declared above m_clock and m_scheduler, which may refer into it.
Shell::Shell(std::unique_ptr<SystemTime> own, const core::Clock* clock, core::Scheduler* scheduler,
             platform::Platform& platform, store::CredentialStore& credentials, ShellFolders folders,
             QObject* parent)
    : services::ShellControl(parent), m_platform(platform), m_credentials(credentials),
      m_folders(std::move(folders)), m_systemTime(std::move(own)),
      m_clock(clock ? *clock : m_systemTime->clock), m_scheduler(scheduler ? *scheduler : m_systemTime->scheduler)
{
    const QDir settings(m_folders.settings);
    // Only the path is set here; the "dock settings" step reads the file.
    m_dock.path = settings.filePath(QStringLiteral("dock.json"));
    m_diagnostics = std::make_unique<DiagnosticsService>(settings.filePath(QStringLiteral("diagnostics.json")));

    // Each object is built after the ones it takes, since dereferencing a unique_ptr that is still
    // empty would be undefined. The header declares these members so that destruction, which runs
    // in reverse, also removes users before what they use: the follower goes before the dock
    // controller, and that before the windows.
    m_windows = std::make_unique<ShellWindows>(m_platform);
    m_dockPanel = std::make_unique<DockPanelController>(m_platform, m_dock, m_panel, m_clock);
    m_dockDrag = std::make_unique<DockDrag>(m_platform, *m_dockPanel, m_dock);
    m_dockPanelService = std::make_unique<DockPanelService>(*m_dockPanel, *m_dockDrag, m_dock, m_panel, m_clock);
    m_follower = std::make_unique<MonitorFollower>(m_platform, *m_dockPanel, m_dock, m_panel, m_clock, m_scheduler);
    m_links = std::make_unique<LinksService>();
    m_deepLinks = std::make_unique<DeepLinkRouter>(*m_dockPanel, *m_links);
    m_hotkeys = std::make_unique<HotkeyService>(m_platform, *m_dockPanel, m_panel, m_clock,
                                                settings.filePath(QStringLiteral("hotkeys.json")));

    m_localDb = std::make_unique<store::LocalDbService>(QDir(m_folders.data).filePath(QStringLiteral("local.db")),
                                                        m_credentials);
    m_secrets = std::make_unique<store::RefreshTokenSecrets>(m_credentials);
    // The folder is looked up when the saver calls this, not at construction, and a lookup error
    // travels along with the path. Both lambdas capture the shell, which owns the saver.
    m_exports = std::make_unique<store::ExportSaver>(
        [this] {
            const auto r = m_platform.downloadsDir();
            return store::ExportSaver::Folder{r.path, r.error};
        },
        [this](QString path) { return m_platform.revealInFileManager(std::move(path)); });
}

// Defined here because deleting the unique_ptr members needs complete types, and the header only
// forward-declares them.
Shell::~Shell() = default;

services::ProcessServices Shell::services()
{
    // All of these exist once the constructor has run, so the services can be handed out before
    // start().
    return {*m_dockPanelService, *m_hotkeys, *this, *m_diagnostics, *m_secrets, *m_exports, *m_links, *m_localDb};
}

services::Result<> Shell::traySetLocale(const QString& locale)
{
    m_trayLocale = i18n::languageCode(i18n::trayLanguage(locale));
    return services::Done{};
}

services::Result<> Shell::shellQuit()
{
    // Only announces the wish to quit; ending the process is up to whoever is connected. Directly
    // connected slots run before Done is returned.
    emit quitRequested();
    return services::Done{};
}

std::optional<QString> Shell::start(QQmlEngine& engine, const QUrl& page)
{
    // m_started is set only at the end of a successful start, so this catches a repeated start in
    // builds with assertions on.
    Q_ASSERT(!m_started);
    if (const auto error = m_windows->create(engine, page))
        return error;
    // These are borrowed pointers, null until create() has succeeded; ShellWindows keeps
    // ownership.
    m_dockPanel->setWindows(m_windows->dock(), m_windows->panel());
    // The window-event handler: leaving both windows for another application hides the
    // panel.
    m_focus = std::make_unique<QtWindowFocus>(m_windows->dock(), m_windows->panel());
    m_blurCheck = std::make_unique<BlurCheck>(*m_focus, *m_dockPanel, m_panel, m_clock, m_scheduler);
    // A failing step leaves the windows created but not shown by showInitial().
    if (const auto error = runStartupSequence())
        return error;
    m_windows->showInitial();
    m_started = true;
    return std::nullopt;
}

std::optional<QString> Shell::runStartupSequence()
{
    // A step answers nothing to let the sequence go on, or an error text to stop it.
    struct Step {
        const char* name;
        std::function<std::optional<QString>()> run;
    };
    const auto nothingYet = [] { return std::optional<QString>(); };
    // The order matters: the dock settings must fill m_dock.store before the dock is placed by
    // them. Of these steps only the placement can report an error.
    const std::vector<Step> steps{
        {"diagnostics consent",
         [this] {
             m_diagnostics->load();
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
        // Logged before the step runs, so the last such line names the step that failed or hung.
        qCDebug(lcShell) << "start-up:" << step.name;
        // The first error ends the sequence without undoing earlier steps. The step name goes in
        // front, so a placement error "x" comes back as "dock placement: x".
        if (const auto error = step.run())
            return QStringLiteral("%1: %2").arg(QString::fromLatin1(step.name), *error);
    }
    return std::nullopt;
}

void Shell::handleLaunch(const QStringList& arguments, bool secondLaunch)
{
    // A second launch passes its raw arguments, while a first launch passes only the links found
    // among them.
    if (secondLaunch)
        m_deepLinks->secondLaunch(arguments);
    else
        m_deepLinks->route(deepLinksIn(arguments));
}

} // namespace kelu::shell
