#pragma once

// What tells the data service that rows changed on the backend. The real one is the realtime
// socket; tests put in a feed they trigger by hand.

#include "sync/wire/Backend.h"

#include <QString>
#include <functional>
#include <memory>

namespace kelu::sync
{

class ChangeFeed
{
public:
    // Stops: leaves the channel and closes the connection.
    virtual ~ChangeFeed() = default;
    // Connects with this access token; `changed` is called for every change that arrives.
    virtual void start(const QString& accessToken, std::function<void()> changed) = 0;
    // A fresh access token for the running feed.
    virtual void setAccessToken(const QString& accessToken) = 0;
};

using ChangeFeedFactory = std::function<std::unique_ptr<ChangeFeed>()>;

// Feeds over the backend's realtime socket, on the channel "sync" for the realtime tables.
ChangeFeedFactory realtimeChangeFeed(const BackendConfig& config);

} // namespace kelu::sync
