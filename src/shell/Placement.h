#pragma once

#include "platform/Platform.h"
#include "shell/DockStore.h"

#include <QRect>
#include <QString>

namespace kelu::shell
{

using services::DockMode;

// What the pages see of the dock: the stored values plus whether it shows as a tab.

DockMode dockMode(const DockStore& store, bool peek, bool panelVisible);

// The key under which a monitor's dock position is kept: its name, else its position.
QString monitorKey(const platform::Monitor& monitor);

// Logical length → physical pixels at scale `scale`, rounded to the nearest integer.
int physical(double logical, double scale);

// Where the dock goes on monitor `m` (physical pixels).
QRect dockGeometry(const platform::Monitor& m, const DockStore& store, const DockMode& mode);

// Where the panel goes beside a dock at `dock` on monitor `m`.
QRect panelGeometry(const platform::Monitor& m, const QRect& dock, DockSide side, bool focusMode);

} // namespace kelu::shell
