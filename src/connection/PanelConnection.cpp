/*
 * Wires the transport, backend client, auth store and data service together and starts and stops
 * them as one. Sign-in state flows from the auth store to the data service, and both the client
 * and the data service fetch the access token from that store on demand. Stopping runs in the
 * reverse order of starting.
 */
#include "connection/PanelConnection.h"

namespace kelu::connection
{

namespace
{

// Creates a network transport only when the caller gave none; the constructor then binds its
// reference to whichever of the two exists.
std::unique_ptr<sync::NetworkTransport> ownTransportUnless(sync::Transport* given)
{
    return given ? nullptr : std::make_unique<sync::NetworkTransport>();
}

} // namespace

PanelConnection::PanelConnection(services::Secrets& secrets, services::Links& links,
                           services::LocalPersistence& localDb, const core::Clock& clock, Options options)
    : m_ownTransport(ownTransportUnless(options.transport)),
      m_transport(options.transport ? *options.transport : *m_ownTransport),
      m_client(m_transport, options.backend), m_authApi(m_client, m_transport, clock),
      m_auth(m_authApi, secrets, links, clock, m_scheduler, std::move(options.auth)),
      m_networkNotices(options.networkNotices ? std::move(*options.networkNotices)
                                              : sync::systemNetworkNotices())
{
    // The backend client and the sync engine read the same token: the auth store's.
    const sync::AccessTokenSource token = [this] { return m_auth.accessToken().value_or(QString()); };
    m_client.setAccessTokenSource(token);

    sync::DataService::Options data;
    data.clock = &clock;
    // The process owns its local database and outlives the pages: the data service only
    // borrows it.
    data.persistence =
        std::shared_ptr<services::LocalPersistence>(&localDb, [](services::LocalPersistence*) {});
    data.backend = &m_client;
    data.accessToken = token;
    data.scheduler = &m_scheduler;
    data.changeFeed =
        options.changeFeed ? std::move(*options.changeFeed) : sync::realtimeChangeFeed(options.backend);
    m_data = std::make_unique<sync::DataService>(std::move(data));
    m_sharing = std::make_unique<sync::SharingService>(*m_data, m_client, clock);
}

PanelConnection::~PanelConnection()
{
    stop();
}

void PanelConnection::start()
{
    // A held stop function marks the connection as started, so a second call changes nothing.
    if (m_stopAuth)
        return;
    m_stopAuth = m_auth.start();
    m_stopData = m_data->start(
        sync::SignInSource{[this] { return m_auth.userId(); },
                           [this](std::function<void()> changed) {
                               // The new state is not passed on: the callback only signals a
                               // change, and the user is read through the first function.
                               return m_auth.subscribe(
                                   [changed = std::move(changed)](const account::AuthState&) { changed(); });
                           }},
        m_networkNotices);
}

void PanelConnection::stop()
{
    // The member is emptied before the call, so the destructor's stop does nothing after an
    // explicit one.
    if (m_stopData)
        std::exchange(m_stopData, nullptr)();
    if (m_stopAuth)
        std::exchange(m_stopAuth, nullptr)();
}

} // namespace kelu::connection
