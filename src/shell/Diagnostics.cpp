#include "shell/Diagnostics.h"

#include "store/CommandTable.h"
#include "store/SettingsFile.h"

namespace kelu::shell
{

void loadDiagnosticsConsent(DiagnosticsState& state)
{
    const auto object = store::readSettingsFile(state.path);
    state.consent = object && object->value(QLatin1String("consent")).toBool(false);
}

void registerDiagnosticsCommands(store::CommandTable& table, DiagnosticsState& state)
{
    table.addSync(QStringLiteral("diagnostics_consent"), [&state](const store::Args&) {
        return store::CommandResult::success(state.consent.load());
    });

    table.addSync(QStringLiteral("diagnostics_set_consent"), [&state](const store::Args& args) {
        const bool enabled = args.boolean(QStringLiteral("enabled"));
        // The flag changes first so the crash reporter follows even when the file cannot be
        // written.
        state.consent = enabled;
        if (const auto error = store::writeSettingsFile(state.path, {{QStringLiteral("consent"), enabled}}))
            return store::CommandResult::failure(*error);
        return store::CommandResult::success();
    });

    table.addSync(QStringLiteral("diagnostics_test_panic"), [](const store::Args&) {
        return store::CommandResult::failure(QStringLiteral("nicht verfügbar"));
    });
}

} // namespace kelu::shell
