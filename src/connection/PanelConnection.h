#pragma once

// Everything the panel needs to be signed in and hold the user's data: the backend client
// over the network, the auth store and the data service following it, the process's local
// database, the realtime feed and the system's network notices. The dock window runs none
// of this.

#include "account/AuthApi.h"
#include "account/AuthStore.h"
#include "core/Scheduler.h"
#include "services/Links.h"
#include "services/LocalPersistence.h"
#include "services/Secrets.h"
#include "sync/wire/Backend.h"
#include "sync/wire/BackendTransport.h"
#include "sync/wire/ChangeFeed.h"
#include "sync/engine/DataService.h"
#include "sync/engine/Sharing.h"
#include "sync/wire/NetworkNotices.h"

#include "kelu/buildconfig.h"

#include <functional>
#include <memory>

namespace kelu::connection
{

struct PanelConnectionOptions {
    sync::BackendConfig backend{QString::fromLatin1(build::kBackendUrl),
                                QString::fromLatin1(build::kPublishableKey)};
    account::AuthStoreOptions auth;
    // The network; the real one when none is given. Must outlive the connection.
    sync::Transport* transport = nullptr;
    // The realtime feed and the network notices; the real ones unless replaced.
    std::optional<sync::ChangeFeedFactory> changeFeed;
    std::optional<sync::NetworkNotices> networkNotices;
};

class PanelConnection
{
public:
    using Options = PanelConnectionOptions;

    // The refresh token lives in `secrets`, the sign-in site opens through `links`, the data
    // is kept in `localDb`. Everything given must outlive the connection.
    PanelConnection(services::Secrets& secrets, services::Links& links, services::LocalPersistence& localDb,
                 const core::Clock& clock, Options options = {});
    ~PanelConnection();
    PanelConnection(const PanelConnection&) = delete;
    PanelConnection& operator=(const PanelConnection&) = delete;

    // Restores the stored sign-in and begins following it with the data service.
    void start();
    // Stops both; the local database keeps the signed-in user's data for the next start.
    void stop();

    account::AuthStore& auth() { return m_auth; }
    sync::DataService& data() { return *m_data; }
    sync::BackendClient& backend() { return m_client; }
    sync::SharingService& sharing() { return *m_sharing; }

private:
    std::unique_ptr<sync::NetworkTransport> m_ownTransport;
    sync::Transport& m_transport;
    sync::BackendClient m_client;
    core::QtScheduler m_scheduler;
    account::AuthApi m_authApi;
    account::AuthStore m_auth;
    std::unique_ptr<sync::DataService> m_data;
    std::unique_ptr<sync::SharingService> m_sharing;
    sync::NetworkNotices m_networkNotices;
    std::function<void()> m_stopAuth;
    std::function<void()> m_stopData;
};

} // namespace kelu::connection
