#pragma once

#include "services/Result.h"
#include "services/ShellRecords.h"

#include <QObject>

namespace kelu::services
{

// The three global hotkeys, for the settings: their statuses and changing one.
class Hotkeys : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Every action's status, in action order.
    virtual Result<HotkeyStatuses> hotkeysGet() = 0;
    // Tries `accelerator` for `action`; a problem leaves the previous combination working
    // and is reported on that action, with suggestions.
    virtual Result<HotkeyStatuses> hotkeysSet(HotkeyAction action, const QString& accelerator) = 0;
    // While the settings record a combination the keys must reach the recorder: the
    // combinations go back to the system until `false`, a change, or the panel hides.
    virtual Result<> hotkeysPause(bool paused) = 0;

signals:
    // hotkeys:status — the statuses after the start and after each change.
    void hotkeysStatusChanged(const kelu::services::HotkeyStatuses& statuses);
};

} // namespace kelu::services
