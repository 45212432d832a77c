#pragma once

// Everything the pages may ask of the process, handed to the page side at start. The
// process side implements each interface; tests give the page side fakes.

namespace kelu::services
{

class Diagnostics;
class DockPanel;
class Exports;
class Hotkeys;
class Links;
class LocalPersistence;
class Secrets;
class ShellControl;

struct ProcessServices {
    DockPanel& dockPanel;
    Hotkeys& hotkeys;
    ShellControl& shell;
    Diagnostics& diagnostics;
    Secrets& secrets;
    Exports& exports;
    Links& links;
    LocalPersistence& localDb;
};

} // namespace kelu::services
