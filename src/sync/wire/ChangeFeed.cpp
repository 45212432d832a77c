/*
 * Adapts RealtimeClient to the ChangeFeed interface. Each call of the factory builds a feed with
 * its own client, and destroying the feed stops that client.
 */
#include "sync/wire/ChangeFeed.h"

#include "sync/wire/RealtimeClient.h"

namespace kelu::sync
{

namespace
{

class RealtimeFeed final : public ChangeFeed
{
public:
    explicit RealtimeFeed(RealtimeClient::Options options) : m_client(std::move(options)) {}
    ~RealtimeFeed() override { m_client.stop(); }

    void start(const QString& accessToken, std::function<void()> changed) override
    {
        // Connected before the client starts, so the callback is in place for the first change.
        QObject::connect(&m_client, &RealtimeClient::changed, &m_client, std::move(changed));
        m_client.start(accessToken);
    }
    void setAccessToken(const QString& accessToken) override { m_client.setAccessToken(accessToken); }

private:
    RealtimeClient m_client;
};

} // namespace

ChangeFeedFactory realtimeChangeFeed(const BackendConfig& config)
{
    // `config` is captured by copy, so the factory does not depend on the caller's object.
    return [config]() -> std::unique_ptr<ChangeFeed> {
        RealtimeClient::Options options;
        options.baseUrl = config.baseUrl;
        options.publishableKey = config.publishableKey;
        options.tables = realtimeTables();
        return std::make_unique<RealtimeFeed>(std::move(options));
    };
}

} // namespace kelu::sync
