#pragma once

#include "shell/ProcessState.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QQmlEngine;

namespace kelu::platform
{
class Platform;
}
namespace kelu::store
{
class CommandTable;
class CredentialStore;
class EventBus;
class ExportSaver;
class LocalDbService;
} // namespace kelu::store

namespace kelu::shell
{

class BlurCheck;
class DeepLinkRouter;
class DockDrag;
class DockPanelController;
class HotkeyService;
class MonitorFollower;
class ShellWindows;
class Timing;
class WindowFocus;

// The folders this computer's files live in.
struct ShellFolders {
    QString settings; // small JSON settings files
    QString data;     // the encrypted local database
};

// The application's folders under the platform's known folders.
ShellFolders defaultFolders(const platform::Platform& platform);

// The process side: command table and event bus, the windows, the process state and the
// start-up sequence.
class Shell : public QObject
{
    Q_OBJECT
public:
    Shell(platform::Platform& platform, store::CredentialStore& credentials, ShellFolders folders,
          QObject* parent = nullptr);
    // With the clock and timers the blur check and the monitor follower run on.
    Shell(platform::Platform& platform, store::CredentialStore& credentials, ShellFolders folders,
          Timing& timing, QObject* parent = nullptr);
    ~Shell() override;

    store::CommandTable& commands() { return *m_commands; }
    store::EventBus& events() { return *m_events; }
    ShellWindows& windows() { return *m_windows; }
    DockPanelController& dockPanel() { return *m_dockPanel; }
    HotkeyService& hotkeys() { return *m_hotkeys; }
    const ShellFolders& folders() const { return m_folders; }
    // The tray's language as the pages last set it.
    QString trayLocale();

    // Creates the two windows from the window table, each loading `page`, then runs the
    // start-up sequence. Answers the reason when the start failed.
    std::optional<QString> start(QQmlEngine& engine, const QUrl& page);

    // Deep links among a launch's arguments; a second launch also opens the panel.
    void handleLaunch(const QStringList& arguments, bool secondLaunch);

signals:
    // shell_quit: the process is to end now with exit code 0.
    void quitRequested();

private:
    // `timing` null: the system's clock and Qt timers.
    Shell(Timing* timing, platform::Platform& platform, store::CredentialStore& credentials,
          ShellFolders folders, QObject* parent);
    void registerShellCommands();
    std::optional<QString> runStartupSequence();

    platform::Platform& m_platform;
    store::CredentialStore& m_credentials;
    ShellFolders m_folders;
    std::unique_ptr<Timing> m_systemTiming; // when none was given
    Timing& m_timing;

    std::unique_ptr<store::EventBus> m_events;
    std::unique_ptr<store::CommandTable> m_commands;
    std::unique_ptr<store::LocalDbService> m_localDb;
    std::unique_ptr<store::ExportSaver> m_exports;

    DiagnosticsState m_diagnostics;
    TrayState m_tray;
    DockState m_dock;
    PanelState m_panel;

    std::unique_ptr<ShellWindows> m_windows;
    std::unique_ptr<DockPanelController> m_dockPanel;
    std::unique_ptr<DockDrag> m_dockDrag;
    std::unique_ptr<DeepLinkRouter> m_deepLinks;
    std::unique_ptr<HotkeyService> m_hotkeys;
    std::unique_ptr<WindowFocus> m_focus;
    std::unique_ptr<BlurCheck> m_blurCheck;
    std::unique_ptr<MonitorFollower> m_follower;
    bool m_started = false;
};

} // namespace kelu::shell
