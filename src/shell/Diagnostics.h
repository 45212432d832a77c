#pragma once

#include "shell/ProcessState.h"

namespace kelu::store
{
class CommandTable;
}

namespace kelu::shell
{

// Reads diagnostics.json into the consent flag: its `consent` value, false when the file
// is missing, unreadable or not of that shape.
void loadDiagnosticsConsent(DiagnosticsState& state);

// diagnostics_consent, diagnostics_set_consent, diagnostics_test_panic.
void registerDiagnosticsCommands(store::CommandTable& table, DiagnosticsState& state);

} // namespace kelu::shell
