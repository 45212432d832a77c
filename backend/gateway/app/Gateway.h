#pragma once

#include "app/GatewayContext.h"

#include <QObject>
#include <QString>

#include <memory>

namespace kelu::backend
{

// The whole gateway in one object: the database pool, the HTTP server and the handlers it
// routes to (/auth/v1, /rest/v1, /functions/v1, the sign-in site, the realtime socket, /health).
class Gateway : public QObject
{
public:
    explicit Gateway(GatewayConfig config, QObject* parent = nullptr);
    ~Gateway() override;

    // Checks the database and starts listening. False, with errorString(), when the
    // database cannot be reached or the address is taken.
    bool start();
    QString errorString() const;

    quint16 port() const;
    // Where it listens, e.g. http://127.0.0.1:54321.
    QString listeningUrl() const;
    GatewayContext& context();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kelu::backend
