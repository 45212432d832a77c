#pragma once

#include "shell/ProcessState.h"

#include <QString>
#include <QStringList>

namespace kelu::store
{
class CommandTable;
}

namespace kelu::shell
{

class DockDrag;
class DockPanelController;
class Timing;

// The views a dock button or in-panel navigation can open.
const QStringList& panelViews();

// The dock and panel commands of the pages: dock mode, side, collapsed, auto-hide, peek,
// dragging, and toggling, hiding and widening the panel.
void registerDockCommands(store::CommandTable& table, DockPanelController& controller, DockDrag& drag,
                          DockState& dock, PanelState& panel, const Timing& timing);

} // namespace kelu::shell
