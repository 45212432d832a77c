#pragma once

// One computer of the soak: the program's data service with its own network, local
// database (in memory, so it outlives a restart of the service), timers and realtime feed.
// Its network can be cut (requests then fail as a lost connection does) and restored, and
// the service can be restarted over the same local database.

#include "core/Clock.h"
#include "core/Listeners.h"
#include "core/Scheduler.h"
#include "support/FakeServices.h"
#include "sync/wire/Backend.h"
#include "sync/wire/BackendTransport.h"
#include "sync/engine/DataService.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace kelu::soak
{

// The text with every row id replaced by "<id>": messages that name rows then count together
// when their cause is the same.
QString withoutIds(QString text);

// What the backend answered about the mutations a device sent.
struct MutationTally {
    int applied = 0;
    int duplicate = 0;
    int rejected = 0;
    // Rejections by the backend's code and message, for the report.
    QMap<QString, int> rejections;
    QSet<QString> rejectedIds;
    // Sends of the outbox that failed as a whole, by status (0: no answer from the backend;
    // sends a cut device refused itself are not counted).
    QMap<int, int> failedSends;
    // Every other request that failed (reads of reloads, mostly), by status likewise.
    QMap<int, int> failedReads;

    MutationTally& operator+=(const MutationTally& other);
};

// A device's connection: forwards to the real network unless it is cut, and then answers
// every request with status 0 (no answer). Reads the backend's replies to sent mutations.
class DeviceNetwork final : public sync::Transport
{
public:
    QCoro::Task<sync::HttpReply> send(sync::HttpRequest request) override;

    void setCut(bool cut) { m_cut = cut; }
    bool isCut() const { return m_cut; }
    // Requests sent and not yet answered.
    int inFlight() const { return m_inFlight; }
    const MutationTally& tally() const { return m_tally; }

private:
    void count(const QByteArray& replyBody);

    sync::NetworkTransport m_real;
    bool m_cut = false;
    int m_inFlight = 0;
    MutationTally m_tally;
};

// Why a device did not take an action.
struct Refusals {
    int input = 0;  // the payload failed its check (ActionInputError)
    int unfit = 0;  // the planning step found the data unfit (DispatchError)
    int noUndo = 0; // nothing left that could be undone
    int closed = 0; // no open session (signed out, or between two services)
    int total() const { return input + unfit + noUndo + closed; }
};

// The computer's clock: the system's, off by a fixed amount, as a device whose clock is
// set wrong (or to another zone, badly) would be.
class SkewedClock final : public core::Clock
{
public:
    explicit SkewedClock(qint64 skewMs) : m_skewMs(skewMs) {}
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch() + m_skewMs; }
    qint64 skewMs() const { return m_skewMs; }

private:
    qint64 m_skewMs;
};

class Device
{
public:
    struct Setup {
        QString baseUrl;
        QString publishableKey;
        QString userId;
        QString accessToken;
        quint64 seed = 0;      // for the back-off jitter
        qint64 clockSkewMs = 0; // how far this computer's clock is ahead (negative: behind)
    };

    explicit Device(Setup setup);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Makes the data service and signs it in.
    void start();
    // Quits the program and starts it again: the service goes (unsent work stays in the local
    // database only), a new one is made over the same local database and signs in.
    void restart();

    // The network goes away; `tellService` says whether the system notices and reports it.
    void goOffline(bool tellService);
    // The network is back, and the system says so.
    void comeBack();
    bool isOffline() const { return m_network.isCut(); }

    // Dispatches the action; counts a refusal instead of throwing.
    std::optional<sync::Mutation> dispatch(const QString& name, const QJsonObject& payload);
    // Undoes the newest entry of the undo history that can be undone.
    bool undoLast();

    sync::DataService& service() { return *m_service; }
    std::shared_ptr<sync::SyncSession> session() const { return m_service->session(); }
    const QString& userId() const { return m_setup.userId; }
    const DeviceNetwork& network() const { return m_network; }
    const Refusals& refusals() const { return m_refusals; }
    // Every mutation this device made (its actions and undos): client id to action name.
    const QHash<QString, QString>& made() const { return m_made; }
    int reloads() const { return m_reloads; }
    int failedReloads() const { return m_failedReloads; }
    // The most failed sends in a row seen so far (sampled by observe()).
    int worstAttempts() const { return m_worstAttempts; }
    void observe();
    // Mutations left in the outbox (none without a session).
    qsizetype pending() const;
    // Whether the outbox is empty and no flush runs.
    bool drained() const;
    // Reloads once and waits for the outcome.
    bool reloadNow();

private:
    void makeService();
    void stopService();

    Setup m_setup;
    SkewedClock m_clock{m_setup.clockSkewMs};
    DeviceNetwork m_network;
    sync::BackendClient m_client;
    const std::shared_ptr<test::MemoryPersistence> m_disk = std::make_shared<test::MemoryPersistence>();
    core::QtScheduler m_scheduler;
    std::mt19937_64 m_jitter;
    core::Listeners<bool> m_networkNotices;
    std::unique_ptr<sync::DataService> m_service;
    std::function<void()> m_stop;
    std::function<void()> m_reloadSubscription;
    Refusals m_refusals;
    QHash<QString, QString> m_made;
    int m_reloads = 0;
    int m_failedReloads = 0;
    int m_worstAttempts = 0;
};

} // namespace kelu::soak
