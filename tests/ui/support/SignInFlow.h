#pragma once

// A person signing the running program in: the dock's tasks button opens the panel, Enter
// presses the sign-in button, the browser the program opened signs in on the sign-in site,
// and a second launch hands the callback back. Shared by the UI tests and the measuring
// tools.

#include "support/BackendFixture.h"
#include "support/DesktopProgram.h"

#include <QString>
#include <optional>

namespace kelu::test
{

// Clicks the n-th view button of the dock (0 home … 5 game).
bool clickDockView(int index);
// Opens the panel on the tasks view and gives it the keyboard; answers its window.
std::optional<QString> openPanelOnTasks();
// The whole sign-in as `email`; answers what went wrong, or an empty text.
QString signInThroughBrowser(DesktopProgram& program, BackendFixture& backend, const QString& email);

} // namespace kelu::test
