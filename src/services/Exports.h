#pragma once

#include "services/Result.h"

#include <QCoroTask>

namespace kelu::services
{

// Export files the pages produce (account data as JSON, time reports as CSV), saved into
// the user's Downloads folder and shown in the file manager.
class Exports
{
public:
    virtual ~Exports() = default;

    // The full path of the new file; "invalid_name" for a name the saver refuses, else the
    // system's message. Never overwrites: a taken name gets a number.
    virtual QCoro::Task<Result<QString>> exportSave(QString fileName, QString contents) = 0;
};

} // namespace kelu::services
