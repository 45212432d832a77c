#pragma once

#include "services/Result.h"

#include <QObject>

namespace kelu::services
{

// Addresses between the program and the system: deep links of our scheme coming in, and
// web, mail and telephone links going out to the system's handlers.
class Links : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens `url` with the system's handler. Only http, https, mailto and tel are opened,
    // so page content cannot start programs or open local files.
    virtual Result<> openUrl(const QString& url) = 0;

signals:
    // auth:callback — a sign-in deep link arrived; the full address.
    void authCallback(const QString& url);
    // invite:open — an invitation deep link arrived; the full address.
    void inviteOpened(const QString& url);
};

// Whether `url` may be handed to the system's opener.
bool isOpenableUrl(const QString& url);

} // namespace kelu::services
