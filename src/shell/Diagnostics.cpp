#include "shell/Diagnostics.h"

#include "store/settings/SettingsFile.h"

namespace kelu::shell
{

void DiagnosticsService::load()
{
    const auto object = store::readSettingsFile(m_path);
    m_consent = object && object->value(QLatin1String("consent")).toBool(false);
}

services::Result<> DiagnosticsService::diagnosticsSetConsent(bool enabled)
{
    // The flag changes first so the crash reporter follows even when the file cannot be
    // written.
    m_consent = enabled;
    return services::doneOr(store::writeSettingsFile(m_path, {{QStringLiteral("consent"), enabled}}));
}

services::Result<> DiagnosticsService::diagnosticsTestPanic()
{
    return services::Result<>::failure(QStringLiteral("nicht verfügbar"));
}

} // namespace kelu::shell
