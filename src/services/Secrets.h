#pragma once

#include "services/Result.h"

#include <QCoroTask>
#include <optional>

namespace kelu::services
{

// The sign-in's refresh token in the operating system's credential store. Nothing is
// cached: every call goes to the store. Calls complete later.
class Secrets
{
public:
    virtual ~Secrets() = default;

    // None when there is no entry; any other failure of the store is its error.
    virtual QCoro::Task<Result<std::optional<QString>>> authTokenGet() = 0;
    // An empty token fails with "leeres Token" and writes nothing.
    virtual QCoro::Task<Result<>> authTokenSet(QString token) = 0;
    // Removing an entry that does not exist succeeds.
    virtual QCoro::Task<Result<>> authTokenClear() = 0;
};

} // namespace kelu::services
