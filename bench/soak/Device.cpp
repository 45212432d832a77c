/*
 * Runs one simulated device: a data service whose requests pass through a network that can be cut.
 * DeviceNetwork sends the requests and tallies the replies, and DeviceFeed drops change events
 * while the network is cut. Device owns the service and can replace it while disk, client and
 * counters live on. start has to come before dispatch, undoLast and reloadNow, which use the
 * service without checking for it.
 */
#include "soak/Device.h"

#include "sync/actions/Action.h"
#include "sync/wire/ChangeFeed.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kelu::soak
{

using namespace Qt::StringLiterals;

namespace
{

// The realtime feed as a device without network hears it: nothing. The socket itself stays
// up (it does not go through the device's transport), so its events are dropped instead.
class DeviceFeed final : public sync::ChangeFeed
{
public:
    // Owns the real feed but only refers to the network, which must outlive it.
    DeviceFeed(std::unique_ptr<sync::ChangeFeed> real, const DeviceNetwork& network)
        : m_real(std::move(real)), m_network(network)
    {
    }

    void start(const QString& accessToken, std::function<void()> changed) override
    {
        // The cut is checked when an event arrives, not when the feed starts. Events dropped
        // during a cut are not made up for later.
        m_real->start(accessToken, [&network = m_network, changed = std::move(changed)] {
            if (!network.isCut())
                changed();
        });
    }
    void setAccessToken(const QString& accessToken) override { m_real->setAccessToken(accessToken); }

private:
    std::unique_ptr<sync::ChangeFeed> m_real;
    const DeviceNetwork& m_network;
};

// With ids replaced and the message cut, rejections that differ only in the row they name fall
// under one key and are counted together.
QString rejectionKey(const QJsonObject& result)
{
    return result.value(u"code").toString() + u' ' +
           withoutIds(result.value(u"message").toString()).left(160);
}

} // namespace

QString withoutIds(QString text)
{
    static const QRegularExpression uuid(
        u"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"_s);
    return text.replace(uuid, u"<id>"_s);
}

// Counts add up, and a key missing here starts at zero. The rejected ids are a union, so an id
// found in both tallies is kept once.
MutationTally& MutationTally::operator+=(const MutationTally& other)
{
    applied += other.applied;
    duplicate += other.duplicate;
    rejected += other.rejected;
    for (auto it = other.rejections.begin(); it != other.rejections.end(); ++it)
        rejections[it.key()] += it.value();
    rejectedIds.unite(other.rejectedIds);
    for (auto it = other.failedSends.begin(); it != other.failedSends.end(); ++it)
        failedSends[it.key()] += it.value();
    for (auto it = other.failedReads.begin(); it != other.failedReads.end(); ++it)
        failedReads[it.key()] += it.value();
    return *this;
}

// ---------------------------------------------------------------------------------------
// DeviceNetwork

QCoro::Task<sync::HttpReply> DeviceNetwork::send(sync::HttpRequest request)
{
    // Status 0 stands for no answer. The request does not reach the real transport and does not
    // enter the tally.
    if (m_cut)
        co_return sync::HttpReply{0, {}, u"the device has no network"_s};
    // Must be read before the request is moved into the real transport.
    const bool mutations = request.path().endsWith(u"/rpc/apply_mutations");
    ++m_inFlight;
    QCoro::Task<sync::HttpReply> sent = m_real.send(std::move(request));
    sync::HttpReply reply = co_await std::move(sent);
    --m_inFlight;
    // Counted before the second check for a cut, because the server has answered even if the
    // device never learns of it. A repeat of such a mutation may then come back as a duplicate.
    if (mutations && reply.status == 200)
        count(reply.body);
    else if (mutations)
        ++m_tally.failedSends[reply.status];
    else if (reply.status < 200 || reply.status >= 300)
        ++m_tally.failedReads[reply.status];
    // A cable pulled while the request was under way: its answer is lost too.
    if (m_cut)
        co_return sync::HttpReply{0, {}, u"the device lost its network"_s};
    co_return reply;
}

void DeviceNetwork::count(const QByteArray& replyBody)
{
    // A body that is not a JSON array yields no items, and an item with any other status is not
    // counted.
    for (const QJsonValue& item : QJsonDocument::fromJson(replyBody).array()) {
        const QJsonObject result = item.toObject();
        const QString status = result.value(u"status").toString();
        if (status == u"applied") {
            ++m_tally.applied;
        } else if (status == u"duplicate") {
            ++m_tally.duplicate;
        } else if (status == u"rejected") {
            ++m_tally.rejected;
            ++m_tally.rejections[rejectionKey(result)];
            m_tally.rejectedIds.insert(result.value(u"client_id").toString());
        }
    }
}

// ---------------------------------------------------------------------------------------
// Device

Device::Device(Setup setup)
    : m_setup(std::move(setup)), m_client(m_network, {m_setup.baseUrl, m_setup.publishableKey, 30000}),
      m_jitter(m_setup.seed)
{
    m_client.setAccessToken(m_setup.accessToken);
}

Device::~Device()
{
    stopService();
}

void Device::start()
{
    makeService();
}

// The new service gets the same disk, client and clock, so it continues from what the old one left
// there. The old one has to be gone first, or two services would work on the same data.
void Device::restart()
{
    stopService();
    makeService();
}

// The options point to members of this device, so the service must be destroyed before them.
void Device::makeService()
{
    sync::DataService::Options options;
    options.clock = &m_clock;
    options.persistence = m_disk;
    options.backend = &m_client;
    options.accessToken = [token = m_setup.accessToken] { return token; };
    options.scheduler = &m_scheduler;
    options.random = [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(m_jitter); };
    // A factory and not a feed: each call makes a fresh real feed and wraps it.
    options.changeFeed = [realFeed = sync::realtimeChangeFeed(m_client.config()), this] {
        return std::unique_ptr<sync::ChangeFeed>(std::make_unique<DeviceFeed>(realFeed(), m_network));
    };
    m_service = std::make_unique<sync::DataService>(std::move(options));
    // Subscribed before start, so that a reload caused by starting is counted too.
    m_reloadSubscription = m_service->onReloaded([this](bool ok) { ok ? ++m_reloads : ++m_failedReloads; });
    m_stop = m_service->start(
        sync::SignInSource{[user = m_setup.userId] { return std::optional<QString>(user); },
                           [](std::function<void()>) { return std::function<void()>([] {}); }},
        [this](sync::NetworkListener listener) { return m_networkNotices.add(std::move(listener)); });
}

// Unsubscribes, stops and then destroys, since both callbacks belong to the service. Each is set
// to null before it is called, so it cannot run twice, and without a service the call does
// nothing.
void Device::stopService()
{
    if (!m_service)
        return;
    if (m_reloadSubscription)
        std::exchange(m_reloadSubscription, nullptr)();
    // Stopping closes the session without touching the local database, as quitting does.
    if (m_stop)
        std::exchange(m_stop, nullptr)();
    m_service.reset();
}

// With tellService false the service gets no notice and can only learn of the cut from requests
// that fail with status 0.
void Device::goOffline(bool tellService)
{
    m_network.setCut(true);
    if (tellService)
        m_networkNotices.notify(false);
}

// The cut is lifted before the notice, because a request sent in response to it would otherwise
// still fail.
void Device::comeBack()
{
    m_network.setCut(false);
    m_networkNotices.notify(true);
}

// Returns nothing when the action was refused and counts the reason. `closed` covers both an empty
// result and any dispatch error other than Unfit.
std::optional<sync::Mutation> Device::dispatch(const QString& name, const QJsonObject& payload)
{
    try {
        std::optional<sync::Mutation> mutation = m_service->dispatch(name, payload);
        if (mutation)
            m_made.insert(mutation->clientId, mutation->action);
        else
            ++m_refusals.closed;
        return mutation;
    } catch (const sync::ActionInputError&) {
        ++m_refusals.input;
    } catch (const sync::DispatchError& e) {
        if (e.reason() == sync::DispatchError::Reason::Unfit)
            ++m_refusals.unfit;
        else
            ++m_refusals.closed;
    }
    return std::nullopt;
}

// An undo is a mutation with a client id of its own, so it is recorded beside the dispatched ones.
bool Device::undoLast()
{
    if (const std::optional<sync::UndoResult> undone = m_service->undoLast()) {
        m_made.insert(undone->undo.clientId, undone->undo.action);
        return true;
    }
    ++m_refusals.noUndo;
    return false;
}

// Samples the current attempts, so a peak between two calls goes unseen.
void Device::observe()
{
    if (const std::shared_ptr<sync::SyncSession> s = session())
        m_worstAttempts = std::max(m_worstAttempts, s->attempts());
}

// Zero can also mean that there is no session.
qsizetype Device::pending() const
{
    const std::shared_ptr<sync::SyncSession> s = session();
    return s ? s->pendingCount() : 0;
}

// No pending mutations is not enough, as a flush may still be under way. Without a session the
// device counts as drained.
bool Device::drained() const
{
    const std::shared_ptr<sync::SyncSession> s = session();
    return !s || (s->pendingCount() == 0 && !s->isFlushing());
}

bool Device::reloadNow()
{
    // A reload always ends: every request it makes has a transfer timeout.
    QCoro::Task<bool> reload = m_service->reload();
    return QCoro::waitFor(std::move(reload));
}

} // namespace kelu::soak
