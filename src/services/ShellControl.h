#pragma once

#include "services/Result.h"

#include <QObject>

namespace kelu::services
{

// The process as a whole: the tray's language and quitting.
class ShellControl : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // "en" makes the tray English; anything else German.
    virtual Result<> traySetLocale(const QString& locale) = 0;
    // Ends the process (later, from the event loop).
    virtual Result<> shellQuit() = 0;
};

} // namespace kelu::services
