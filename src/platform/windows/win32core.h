#pragma once

// The Win32 side of the Windows platform: plain C++ and Win32, no Qt, so that it builds
// with MinGW-w64 as well as MSVC. Windows are passed as HWND values cast to void* to
// keep <windows.h> out of every file that includes this one. Texts are UTF-16.

#include <optional>
#include <string>
#include <vector>

namespace kelu::platform::win32
{

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct MonitorInfo {
    std::wstring name; // device name, e.g. \\.\DISPLAY1
    Rect bounds;       // physical pixels for a per-monitor DPI aware process
    Rect workArea;
    double scale = 1; // effective DPI / 96
    bool primary = false;
};

// The foreground window as the monitor follower needs it.
struct ForegroundInfo {
    void* hwnd = nullptr;
    unsigned long processId = 0; // 0 when the system does not say
    std::wstring className;      // at most 63 units: read into a buffer of 64
    Rect rect;
    std::optional<MonitorInfo> monitor; // MonitorFromWindow, nearest
};

// A path or the system's message.
struct PathOrError {
    std::wstring path;
    std::wstring error;
};

// A yes/no answer or the system's message.
struct BoolOrError {
    bool value = false;
    std::wstring error;
};

enum class KnownFolder { RoamingAppData, LocalAppData, Downloads };

// The system's text for a Win32 error code or an HRESULT.
std::wstring systemMessage(unsigned long code);

// SHGetKnownFolderPath; the folder need not exist yet.
PathOrError knownFolder(KnownFolder folder);

// Opens an Explorer window on the file's folder with the file selected
// (SHOpenFolderAndSelectItems). Empty on success, else the system's message.
std::wstring showInExplorer(const std::wstring& filePath);

// The full path of the running program.
std::wstring currentProgramPath();
// The command line that starts `programPath` without arguments: the path in quotes.
std::wstring quotedCommand(const std::wstring& programPath);

// Start with Windows through the value `valueName` under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run. Enabled means: the value holds
// `command` and the user has not switched the entry off in Task Manager (the
// StartupApproved\Run value of the same name).
BoolOrError runEntryEnabled(const std::wstring& valueName, const std::wstring& command);
// Writes or deletes the value (and Task Manager's switch with it), then reads the state
// back.
BoolOrError setRunEntry(const std::wstring& valueName, const std::wstring& command, bool enabled);

// EnumDisplayMonitors, in the system's order.
std::vector<MonitorInfo> monitors();
// The monitor sharing the most area with the window; none when it is on no monitor.
std::optional<MonitorInfo> monitorOfWindow(void* hwnd);

// GetForegroundWindow with its process, class, rectangle and nearest monitor; none
// when no window has the foreground (or it went away while being read).
std::optional<ForegroundInfo> foregroundWindow();

// GetWindowRect / SetWindowPos (without activating or changing the z-order).
std::optional<Rect> windowRect(void* hwnd);
bool setWindowRect(void* hwnd, const Rect& rect);
// ShowWindow(SW_SHOWNOACTIVATE).
void showNoActivate(void* hwnd);

// Modifier bits of a hotkey, the values of MOD_ALT, MOD_CONTROL, MOD_SHIFT and MOD_WIN.
enum HotkeyModifier : unsigned { HotkeyAlt = 1, HotkeyControl = 2, HotkeyShift = 4, HotkeyWin = 8 };

// RegisterHotKey for the calling thread's message queue (no window), with MOD_NOREPEAT so a
// held key does not fire again. Empty on success, else the system's message; another
// application (or another id of this thread) holding the combination is
// ERROR_HOTKEY_ALREADY_REGISTERED.
std::wstring registerHotkey(int id, unsigned modifiers, unsigned virtualKey);
void unregisterHotkey(int id);

// A WM_HOTKEY message: the id it was registered under and the message time.
struct HotkeyPress {
    int id = 0;
    unsigned long time = 0;
};
// `msg` is a MSG*, as Qt hands native messages to its event filters; none for any other
// message.
std::optional<HotkeyPress> hotkeyPress(const void* msg);
// Milliseconds since the system started, the clock of a message's time (GetTickCount).
unsigned long tickCount();

// SHQueryUserNotificationState, by the values of QUERY_USER_NOTIFICATION_STATE.
enum class UserNotificationState {
    NotPresent = 1,
    Busy = 2,
    RunningD3dFullScreen = 3,
    PresentationMode = 4,
    AcceptsNotifications = 5,
    QuietTime = 6,
    App = 7,
};
struct NotificationStateOrError {
    UserNotificationState state = UserNotificationState::AcceptsNotifications;
    std::wstring error;
};
NotificationStateOrError userNotificationState();

} // namespace kelu::platform::win32
