#pragma once

#include "services/Result.h"

namespace kelu::services
{

// The consent of this computer to crash reports.
class Diagnostics
{
public:
    virtual ~Diagnostics() = default;

    virtual Result<bool> diagnosticsConsent() = 0;
    // The consent changes at once; the error is the file's when it could not be kept.
    virtual Result<> diagnosticsSetConsent(bool enabled) = 0;
    // A deliberate crash for checking the crash reports; not available in this build.
    virtual Result<> diagnosticsTestPanic() = 0;
};

} // namespace kelu::services
