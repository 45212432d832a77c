// Links every entry point of the Win32 core into a program, so that the MinGW build
// check finds missing libraries as well as compile errors. It is never run.
#include "platform/windows/win32core.h"

using namespace kelu::platform::win32;

int main()
{
    int n = int(monitors().size());
    n += knownFolder(KnownFolder::Downloads).path.empty() ? 0 : 1;
    n += int(showInExplorer(L"C:\\x.csv").size());
    const std::wstring command = quotedCommand(currentProgramPath());
    n += runEntryEnabled(L"Kelu Widget", command).value ? 1 : 0;
    n += setRunEntry(L"Kelu Widget", command, false).value ? 1 : 0;
    n += int(systemMessage(5).size());
    if (auto m = monitorOfWindow(nullptr))
        n += int(m->scale);
    if (auto r = windowRect(nullptr))
        n += r->left;
    n += setWindowRect(nullptr, Rect{0, 0, 10, 10}) ? 1 : 0;
    showNoActivate(nullptr);
    n += int(registerHotkey(1, HotkeyControl | HotkeyAlt, 0x20).size());
    unregisterHotkey(1);
    if (auto press = hotkeyPress(nullptr))
        n += press->id;
    n += int(tickCount() % 2);
    n += int(userNotificationState().state);
    return n;
}
