/*
 * Wraps the Win32 calls in functions that speak standard C++ types, with window handles passed as
 * void*. Failures come back as text made by systemMessage or as an empty optional, and an empty
 * error string means success. Autostart joins two registry places: the Run key holds the command
 * and a second key holds Task Manager's switch. runEntryEnabled reads both, and setRunEntry ends
 * by calling it, so it reports what is really in effect. Small scope objects release COM and
 * registry keys on every return path.
 */
#include "win32core.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
// Windows 10 (SHQueryUserNotificationState is declared from Vista on); MSVC derives it from
// _WIN32_WINNT, MinGW-w64 does not.
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000000
#endif

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shellscalingapi.h>
#include <shlobj.h>

#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#pragma comment(lib, "ole32.lib")
#pragma comment(lib, "advapi32.lib")
#pragma comment(lib, "user32.lib")
#pragma comment(lib, "shcore.lib")
#pragma comment(lib, "uuid.lib")
#endif

namespace kelu::platform::win32
{

namespace
{

// Opened under HKEY_CURRENT_USER, so it concerns this user alone and needs no administrator
// rights.
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Uses the same value names as the Run key, which is how a switch finds its entry.
const wchar_t kApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

HWND toHwnd(void* hwnd)
{
    return static_cast<HWND>(hwnd);
}

// Right and bottom stay exclusive, as in RECT.
Rect toRect(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// COM for the calling thread, as long as this object lives. A thread that already has
// it (Qt's GUI thread has OLE) keeps its own.
class ComScope
{
public:
    // The shell functions want a single-threaded apartment. Initialisation counts per thread, so
    // the object must be destroyed on the thread that made it.
    ComScope() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope()
    {
        // S_FALSE (this thread already had COM) is a success too and needs its own CoUninitialize.
        // RPC_E_CHANGED_MODE took no reference, so releasing then would end someone else's.
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    // A copy would uninitialise twice for a single initialisation.
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    // RPC_E_CHANGED_MODE: COM is there, in another apartment model; that is fine.
    bool usable() const { return SUCCEEDED(m_hr) || m_hr == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return m_hr; }

private:
    HRESULT m_hr;
};

// Owns a registry key handle and closes it at the end of the scope. Pass out() to a single open or
// create call per object: a second handle would overwrite the first without closing it.
class RegKey
{
public:
    RegKey() = default;
    ~RegKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// Reads a REG_SZ / REG_EXPAND_SZ value. ERROR_FILE_NOT_FOUND when there is none.
LONG readString(HKEY key, const wchar_t* name, std::wstring& out)
{
    DWORD type = 0;
    DWORD bytes = 0;
    // The first call has no buffer and asks only for the type and the size in bytes.
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
    if (rc != ERROR_SUCCESS)
        return rc;
    // A value of another type reads as an empty string, not as an error, and so matches no quoted
    // command later.
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        out.clear();
        return ERROR_SUCCESS;
    }
    // One character extra, because registry strings need not be stored with a terminator. A size
    // of 20 bytes gives 10 + 1 = 11 characters, so 22 bytes are offered to the second call.
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = DWORD(buffer.size() * sizeof(wchar_t));
    rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The second call put the size really read into bytes. Trailing terminators are cut, since
    // they would count as characters when commands are compared.
    buffer.resize(bytes / sizeof(wchar_t));
    while (!buffer.empty() && buffer.back() == L'\0')
        buffer.pop_back();
    out = buffer;
    return ERROR_SUCCESS;
}

// Task Manager's switch: a binary value whose first byte is odd when the user turned the
// entry off. No value (or no key) means on.
BoolOrError disabledInTaskManager(const std::wstring& valueName)
{
    RegKey key;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, kApprovedKey, 0, KEY_QUERY_VALUE, key.out());
    if (rc == ERROR_FILE_NOT_FOUND)
        return {false, {}};
    if (rc != ERROR_SUCCESS)
        return {false, systemMessage(DWORD(rc))};
    BYTE data[16] = {};
    DWORD bytes = sizeof(data);
    DWORD type = 0;
    rc = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, data, &bytes);
    if (rc == ERROR_FILE_NOT_FOUND)
        return {false, {}};
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
        return {false, systemMessage(DWORD(rc))};
    // A first byte of 3 has its lowest bit set and reads as off, 2 reads as on. An empty value or
    // one that is not binary counts as on.
    return {type == REG_BINARY && bytes > 0 && (data[0] & 1) != 0, {}};
}

// Ignores case (the TRUE), as Windows paths normally do, and follows no language rules. Otherwise
// the same program written in other case would look like a different one.
bool sameCommand(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

std::optional<MonitorInfo> describe(HMONITOR monitor)
{
    MONITORINFOEXW info{};
    // The size of the extended structure tells GetMonitorInfoW to fill in the device name as well.
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info))
        return std::nullopt;
    MonitorInfo m;
    m.name = info.szDevice;
    m.bounds = toRect(info.rcMonitor);
    m.workArea = toRect(info.rcWork);
    m.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    // 96 dpi is 100 %, so 144 dpi gives 1.5. If the query fails, the scale keeps its default.
    UINT dpiX = 96;
    UINT dpiY = 96;
    if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX > 0)
        m.scale = dpiX / 96.0;
    return m;
}

// Called once per monitor; data carries the address of the vector in monitors(). A monitor that
// cannot be described is skipped, and TRUE asks for the next one.
BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto* out = reinterpret_cast<std::vector<MonitorInfo>*>(data);
    if (auto m = describe(monitor))
        out->push_back(*m);
    return TRUE;
}

} // namespace

// Takes a Win32 error code or an HRESULT cast to DWORD. The result is never empty, which callers
// rely on because an empty string means success to them: a code without a text gives its number,
// such as "Fehler 0x00000005" for 5.
std::wstring systemMessage(unsigned long code)
{
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the parameter takes the address of a pointer, hence the
    // cast, and the text must go back through LocalFree. Placeholders such as %1 stay as they are,
    // because there are no arguments to fill them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out;
    if (n > 0 && text)
        out.assign(text, n);
    if (text)
        LocalFree(text);
    while (!out.empty() &&
           (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ' || out.back() == L'.'))
        out.pop_back();
    if (out.empty()) {
        wchar_t buffer[32];
        swprintf(buffer, 32, L"Fehler 0x%08lX", code);
        out = buffer;
    }
    return out;
}

PathOrError knownFolder(KnownFolder folder)
{
    // Whatever is not one of the two application data folders means Downloads.
    const KNOWNFOLDERID& id = folder == KnownFolder::RoamingAppData ? FOLDERID_RoamingAppData
                              : folder == KnownFolder::LocalAppData ? FOLDERID_LocalAppData
                                                                    : FOLDERID_Downloads;
    wchar_t* path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    PathOrError out;
    if (SUCCEEDED(hr) && path)
        out.path = path;
    else
        out.error = systemMessage(DWORD(hr));
    CoTaskMemFree(path); // also when the call failed
    return out;
}

// An empty result means success. The call blocks until the shell answers, so keep it off the GUI
// thread.
std::wstring showInExplorer(const std::wstring& filePath)
{
    // Must live longer than the shell calls below, which need COM on this thread.
    ComScope com;
    if (!com.usable())
        return systemMessage(DWORD(com.result()));
    PIDLIST_ABSOLUTE item = nullptr;
    HRESULT hr = SHParseDisplayName(filePath.c_str(), nullptr, &item, 0, nullptr);
    if (FAILED(hr))
        return systemMessage(DWORD(hr));
    // With no children given, the item itself is selected in its parent folder.
    hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    CoTaskMemFree(item);
    return FAILED(hr) ? systemMessage(DWORD(hr)) : std::wstring();
}

// Returns an empty string when Windows cannot name the program.
std::wstring currentProgramPath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        // A path that fits returns its length without the terminator, a cut one returns the full
        // buffer size. For a path of 300 characters the first round gives 260 of 260, the buffer
        // doubles to 520, and the second round returns 300.
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 2); // truncated: a long path
    }
}

std::wstring quotedCommand(const std::wstring& programPath)
{
    // Windows paths cannot contain a double quote, so plain quotes are enough.
    return L"\"" + programPath + L"\"";
}

BoolOrError runEntryEnabled(const std::wstring& valueName, const std::wstring& command)
{
    RegKey key;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, key.out());
    // A missing key or value is the ordinary "off" and not an error.
    if (rc == ERROR_FILE_NOT_FOUND)
        return {false, {}};
    if (rc != ERROR_SUCCESS)
        return {false, systemMessage(DWORD(rc))};
    std::wstring stored;
    rc = readString(key.get(), valueName.c_str(), stored);
    if (rc == ERROR_FILE_NOT_FOUND)
        return {false, {}};
    if (rc != ERROR_SUCCESS)
        return {false, systemMessage(DWORD(rc))};
    // An entry for a program elsewhere (an older install) does not start this one.
    if (!sameCommand(stored, command))
        return {false, {}};
    // The entry is present and names this program, but Windows passes over it while Task Manager's
    // switch is off.
    const BoolOrError off = disabledInTaskManager(valueName);
    if (!off.error.empty())
        return {false, off.error};
    return {!off.value, {}};
}

BoolOrError setRunEntry(const std::wstring& valueName, const std::wstring& command, bool enabled)
{
    RegKey key;
    // Opens the key, or creates it if the user has none yet.
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                              nullptr, key.out(), nullptr);
    if (rc != ERROR_SUCCESS)
        return {false, systemMessage(DWORD(rc))};
    if (enabled) {
        // The size is in bytes and includes the terminator: 10 characters are stored as 22 bytes.
        rc = RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(command.c_str()),
                            DWORD((command.size() + 1) * sizeof(wchar_t)));
    } else {
        rc = RegDeleteValueW(key.get(), valueName.c_str());
        // Switching off an entry that does not exist has already reached its goal.
        if (rc == ERROR_FILE_NOT_FOUND)
            rc = ERROR_SUCCESS;
    }
    if (rc != ERROR_SUCCESS)
        return {false, systemMessage(DWORD(rc))};
    // Task Manager's old "off" would otherwise outlive a new "on".
    RegKey approved;
    // Best effort: a failure here is not reported by itself, but the reading below then still sees
    // the switch and answers accordingly.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kApprovedKey, 0, KEY_SET_VALUE, approved.out()) == ERROR_SUCCESS)
        RegDeleteValueW(approved.get(), valueName.c_str());
    return runEntryEnabled(valueName, command);
}

std::vector<MonitorInfo> monitors()
{
    std::vector<MonitorInfo> out;
    EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&out));
    return out;
}

std::optional<MonitorInfo> monitorOfWindow(void* hwnd)
{
    // Gives null for a window that touches no monitor, so the answer is empty and not the nearest
    // monitor.
    const HMONITOR monitor = MonitorFromWindow(toHwnd(hwnd), MONITOR_DEFAULTTONULL);
    if (!monitor)
        return std::nullopt;
    return describe(monitor);
}

std::optional<ForegroundInfo> foregroundWindow()
{
    // Null is a normal answer, for example while the activation is passing from one window to
    // another.
    const HWND hwnd = GetForegroundWindow();
    if (!hwnd)
        return std::nullopt;
    ForegroundInfo out;
    out.hwnd = hwnd;
    DWORD pid = 0;
    // Zero means failure; the process id then keeps its default.
    if (GetWindowThreadProcessId(hwnd, &pid) != 0)
        out.processId = pid;
    // Holds 63 characters and the terminator; a longer class name is cut.
    wchar_t name[64] = {};
    const int n = GetClassNameW(hwnd, name, 64);
    if (n > 0)
        out.className.assign(name, size_t(n));
    RECT r{};
    // The window may close between these calls. Without a rectangle the whole answer is dropped,
    // while a missing process or class name is tolerated.
    if (!GetWindowRect(hwnd, &r))
        return std::nullopt;
    out.rect = toRect(r);
    // Unlike monitorOfWindow, this picks the nearest monitor even for a window lying outside them
    // all.
    out.monitor = describe(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
    return out;
}

std::optional<Rect> windowRect(void* hwnd)
{
    RECT r{};
    if (!GetWindowRect(toHwnd(hwnd), &r))
        return std::nullopt;
    return toRect(r);
}

bool setWindowRect(void* hwnd, const Rect& rect)
{
    // SetWindowPos takes a size, not edges. The flags keep the stacking order and the focus as
    // they are, so the null window to insert after is ignored.
    return SetWindowPos(toHwnd(hwnd), nullptr, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER) != FALSE;
}

void showNoActivate(void* hwnd)
{
    ShowWindow(toHwnd(hwnd), SW_SHOWNOACTIVATE);
}

// registerHotkey hands these flags to Windows unchanged, so they must equal the MOD_ constants.
static_assert(HotkeyAlt == MOD_ALT && HotkeyControl == MOD_CONTROL && HotkeyShift == MOD_SHIFT &&
              HotkeyWin == MOD_WIN);
// userNotificationState casts the system's number straight to this enumeration, so the values must
// agree.
static_assert(int(UserNotificationState::NotPresent) == QUNS_NOT_PRESENT &&
              int(UserNotificationState::RunningD3dFullScreen) == QUNS_RUNNING_D3D_FULL_SCREEN &&
              int(UserNotificationState::App) == QUNS_APP);

// An empty result means success. With a null window, WM_HOTKEY is posted to the calling thread's
// queue, so that thread must run a message loop. MOD_NOREPEAT keeps a held key from sending
// further presses.
std::wstring registerHotkey(int id, unsigned modifiers, unsigned virtualKey)
{
    if (RegisterHotKey(nullptr, id, modifiers | MOD_NOREPEAT, virtualKey))
        return {};
    return systemMessage(GetLastError());
}

// Works only on the thread that registered the id.
void unregisterHotkey(int id)
{
    UnregisterHotKey(nullptr, id);
}

// A non-null pointer must point to a MSG. Its wParam is the id given to RegisterHotKey, and its
// time is on the same clock as tickCount.
std::optional<HotkeyPress> hotkeyPress(const void* msg)
{
    const auto* m = static_cast<const MSG*>(msg);
    if (!m || m->message != WM_HOTKEY)
        return std::nullopt;
    return HotkeyPress{int(m->wParam), m->time};
}

// Milliseconds since the system started, starting again at 0 after 2^32 ms, about 49.7 days.
unsigned long tickCount()
{
    return GetTickCount();
}

NotificationStateOrError userNotificationState()
{
    QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
    const HRESULT hr = SHQueryUserNotificationState(&state);
    if (FAILED(hr))
        return {UserNotificationState::AcceptsNotifications, systemMessage(DWORD(hr))};
    return {UserNotificationState(state), {}};
}

} // namespace kelu::platform::win32
