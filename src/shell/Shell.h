#pragma once

#include "services/ProcessServices.h"
#include "services/ShellControl.h"
#include "shell/ProcessState.h"

#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QQmlEngine;

namespace kelu::core
{
class Clock;
class Scheduler;
} // namespace kelu::core
namespace kelu::platform
{
class Platform;
}
namespace kelu::store
{
class CredentialStore;
class ExportSaver;
class LocalDbService;
class RefreshTokenSecrets;
} // namespace kelu::store

namespace kelu::shell
{

class BlurCheck;
class DeepLinkRouter;
class DiagnosticsService;
class DockDrag;
class DockPanelController;
class DockPanelService;
class HotkeyService;
class LinksService;
class MonitorFollower;
class ShellWindows;
class WindowFocus;

// The folders this computer's files live in.
struct ShellFolders {
    QString settings; // small JSON settings files
    QString data;     // the encrypted local database
};

// The application's folders under the platform's known folders.
ShellFolders defaultFolders(const platform::Platform& platform);

// The process side: its services for the pages, the windows, the process state and the
// start-up sequence. Everything here runs on the GUI thread; only the local database works
// on a thread of its own.
class Shell final : public services::ShellControl
{
    Q_OBJECT
public:
    Shell(platform::Platform& platform, store::CredentialStore& credentials, ShellFolders folders,
          QObject* parent = nullptr);
    // With the clock and timers the blur check, the monitor follower and the hotkeys run on.
    Shell(platform::Platform& platform, store::CredentialStore& credentials, ShellFolders folders,
          const core::Clock& clock, core::Scheduler& scheduler, QObject* parent = nullptr);
    ~Shell() override;

    // What the pages may ask of the process; valid as long as the shell.
    services::ProcessServices services();

    ShellWindows& windows() { return *m_windows; }
    DockPanelController& dockPanel() { return *m_dockPanel; }
    DockPanelService& dockPanelService() { return *m_dockPanelService; }
    HotkeyService& hotkeys() { return *m_hotkeys; }
    store::LocalDbService& localDb() { return *m_localDb; }
    const ShellFolders& folders() const { return m_folders; }
    // The tray's language as the pages last set it: "de" or "en".
    const QString& trayLocale() const { return m_trayLocale; }

    services::Result<> traySetLocale(const QString& locale) override;
    services::Result<> shellQuit() override;

    // Creates the two windows from the window table, each loading `page`, then runs the
    // start-up sequence. Answers the reason when the start failed.
    std::optional<QString> start(QQmlEngine& engine, const QUrl& page);

    // Deep links among a launch's arguments; a second launch also opens the panel.
    void handleLaunch(const QStringList& arguments, bool secondLaunch);

signals:
    // The process is to end now with exit code 0.
    void quitRequested();

private:
    struct SystemTime;
    Shell(std::unique_ptr<SystemTime> own, const core::Clock* clock, core::Scheduler* scheduler,
          platform::Platform& platform, store::CredentialStore& credentials, ShellFolders folders,
          QObject* parent);
    std::optional<QString> runStartupSequence();

    platform::Platform& m_platform;
    store::CredentialStore& m_credentials;
    ShellFolders m_folders;
    std::unique_ptr<SystemTime> m_systemTime; // when no clock was given
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;

    DockState m_dock;
    PanelState m_panel;
    QString m_trayLocale = QStringLiteral("de");

    std::unique_ptr<DiagnosticsService> m_diagnostics;
    std::unique_ptr<store::LocalDbService> m_localDb;
    std::unique_ptr<store::RefreshTokenSecrets> m_secrets;
    std::unique_ptr<store::ExportSaver> m_exports;
    std::unique_ptr<ShellWindows> m_windows;
    std::unique_ptr<DockPanelController> m_dockPanel;
    std::unique_ptr<DockDrag> m_dockDrag;
    std::unique_ptr<DockPanelService> m_dockPanelService;
    std::unique_ptr<LinksService> m_links;
    std::unique_ptr<DeepLinkRouter> m_deepLinks;
    std::unique_ptr<HotkeyService> m_hotkeys;
    std::unique_ptr<WindowFocus> m_focus;
    std::unique_ptr<BlurCheck> m_blurCheck;
    std::unique_ptr<MonitorFollower> m_follower;
    bool m_started = false;
};

} // namespace kelu::shell
