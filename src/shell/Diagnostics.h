#pragma once

#include "services/Diagnostics.h"

#include <QString>

namespace kelu::shell
{

// The crash-report consent of this computer, kept in diagnostics.json.
class DiagnosticsService final : public services::Diagnostics
{
public:
    explicit DiagnosticsService(QString path) : m_path(std::move(path)) {}

    // Reads diagnostics.json: its `consent` value, false when the file is missing,
    // unreadable or not of that shape.
    void load();

    services::Result<bool> diagnosticsConsent() override { return m_consent; }
    services::Result<> diagnosticsSetConsent(bool enabled) override;
    services::Result<> diagnosticsTestPanic() override;

private:
    QString m_path;
    bool m_consent = false;
};

} // namespace kelu::shell
