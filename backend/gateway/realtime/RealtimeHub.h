#pragma once

#include "app/GatewayContext.h"

#include <QObject>

#include <chrono>
#include <memory>

class QWebSocket;

namespace kelu::backend
{

class SessionGuard;

// The realtime endpoint: Phoenix channels over WebSocket, fed by LISTEN/NOTIFY on its own
// database connection. A change reaches a channel only when the channel subscribed to that
// table and kind of change, and the database says the channel's user may see the row. A
// channel lives only while the session of its access token does: checked when it joins or is
// handed a new token, and again with every change it would receive.
class RealtimeHub : public QObject
{
    Q_OBJECT
public:
    RealtimeHub(GatewayContext& context, SessionGuard& sessions, QObject* parent = nullptr);
    ~RealtimeHub() override;

    // Opens the listening connection. False (with a logged reason) when it cannot; it keeps
    // trying in the background.
    bool start();
    // Takes ownership of an upgraded socket (path /realtime/v1/websocket).
    void accept(QWebSocket* socket);
    int connectionCount() const;

    // A connection that sends nothing (not even a heartbeat) for this long is closed. Applies
    // to connections accepted afterwards.
    void setIdleLimit(std::chrono::milliseconds limit);
    // Sockets one user may have channels on at once; a join beyond it is refused. Starts
    // from the configuration's maxRealtimeSocketsPerUser.
    void setMaxSocketsPerUser(int limit);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kelu::backend
