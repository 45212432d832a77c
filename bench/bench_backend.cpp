// End-to-end figures of the local backend over loopback: apply_mutations throughput with
// batches of 200, the latency of a 1000-row change read, and the realtime fan-out from a
// committed change to 100 subscribed sockets. It starts the private cluster (KELU_PG_DIR,
// default build/pg-bench), a throw-away database and an in-process gateway, and prints a
// table. Figures compare runs on one machine; nothing asserts a time.
#include "support/LocalBackend.h"

#include "core/Clock.h"
#include "sync/domain/Ids.h"
#include "sync/engine/Pull.h"
#include "sync/wire/RealtimeClient.h"
#include "sync/engine/SyncSession.h"
#include "sync/actions/Catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kelu;
using namespace Qt::StringLiterals;

namespace
{

struct Stats {
    double median = 0;
    double p95 = 0;
    double max = 0;
};

// Takes a copy because it sorts. No values give all zeros; without that test size() - 1 would wrap
// around and back() would have nothing to read.
Stats statsOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    // Picks an existing value and does not interpolate. With 20 values the median is index 10, the
    // 11th smallest, and p95 is index 19, which is also the maximum; with 30 values p95 is index
    // 28, the last but one.
    const auto at = [&](double q) {
        return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
    };
    return {at(0.5), at(0.95), values.back()};
}

// Makes the asynchronous network calls look synchronous, for requests sent one at a time. One
// access manager serves all of them, so an open connection can be used again and later requests
// need not pay for setting it up.
class Client
{
public:
    Client(QString baseUrl, QString key, QByteArray token)
        : m_base(std::move(baseUrl)), m_key(std::move(key)), m_token(std::move(token))
    {
    }

    // Sends and waits; answers the status and the body.
    std::pair<int, QByteArray> send(const QByteArray& method, const QString& pathAndQuery,
                                    const QByteArray& body = {})
    {
        QNetworkRequest request(QUrl(m_base + pathAndQuery));
        request.setRawHeader("apikey", m_key.toUtf8());
        request.setRawHeader("authorization", "Bearer " + m_token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
        // The reply makes progress only while this thread's event loop runs, so the wait has to
        // spin the loop and must not block.
        bench::spinUntil([&] { return reply->isFinished(); }, 120000);
        // Without an HTTP answer the attribute is invalid and becomes 0, which the callers' test
        // for 200 treats as a failure.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        return {status, answer};
    }

private:
    QString m_base;
    QString m_key;
    QByteArray m_token;
    QNetworkAccessManager m_network;
};

// Creates `count` tasks locally and wraps everything the session has pending into one request
// body. Callers pass a fresh session, because mutations still pending from earlier would be sent
// along. With a project id the tasks belong to that project, which is what its members' sockets
// hear about.
QByteArray batchBody(sync::SyncSession& session, int count, const QString& projectId = {})
{
    for (int i = 0; i < count; ++i) {
        QJsonObject payload{{u"title"_s, u"Aufgabe %1"_s.arg(i)}};
        if (!projectId.isEmpty())
            payload.insert(u"project_id"_s, projectId);
        session.dispatch(u"task.create", payload);
    }
    QJsonArray batch;
    for (const sync::Mutation& m : session.pending())
        batch.append(m.toJsonObject());
    return QJsonDocument(QJsonObject{{u"batch"_s, batch}}).toJson(QJsonDocument::Compact);
}

// Keeps a pointer to the clock, which must outlive the session. `n` sets the sessions of one user
// apart: main() uses 0 to 19 for the batches, 1000 for the project and 2000 to 2019 for the
// fan-out rounds, so no number comes up twice.
std::unique_ptr<sync::SyncSession> newSession(const QString& userId, const core::Clock& clock, int n)
{
    return std::make_unique<sync::SyncSession>(sync::SyncSession::Options{
        userId, u"bench%1"_s.arg(n), &clock, &sync::standardCatalogue(), sync::makeIdSource(clock), {}, {}});
}

} // namespace

// The parts build on each other: the first one writes 20 × 200 = 4000 tasks, from which the second
// reads its 1000 rows. The failures tested for on the way end the run with exit code 1, so a
// figure is not printed for a part that broke off.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Declared after the application object, so it is destroyed first, while Qt's event handling
    // still exists.
    bench::LocalBackend backend(QStringLiteral(KELU_SOURCE_DIR), u"pg-bench"_s);
    if (!backend.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(backend.error()));
        return 1;
    }
    const QString base = backend.baseUrl();
    const QString key = backend.publishableKey();
    core::SystemClock clock;

    // --- apply_mutations: 20 batches of 200 new tasks, one after the other.
    const QString owner = backend.createUser(u"owner@example.com"_s);
    Client ownerClient(base, key, backend.tokenFor(owner));
    constexpr int kBatches = 20;
    constexpr int kBatchSize = 200;
    std::vector<double> batchMs;
    QElapsedTimer total;
    qint64 totalNs = 0;
    for (int b = 0; b < kBatches; ++b) {
        auto session = newSession(owner, clock, b);
        const QByteArray body = batchBody(*session, kBatchSize);
        // Restarted for each batch, after the body has been built, so creating and serialising the
        // tasks is not measured. totalNs adds up the requests alone.
        total.start();
        const auto [status, answer] = ownerClient.send("POST", u"/rest/v1/rpc/apply_mutations"_s, body);
        const qint64 ns = total.nsecsElapsed();
        totalNs += ns;
        batchMs.push_back(double(ns) / 1e6);
        // Status 200 is not enough: the answer must also contain the word "applied" somewhere. The
        // time has been taken by then, so the search does not count.
        if (status != 200 || !answer.contains("applied")) {
            std::fprintf(stderr, "apply_mutations failed: %d %s\n", status, answer.left(300).constData());
            return 1;
        }
    }
    const Stats applyStats = statsOf(batchMs);
    std::printf("apply_mutations, %d batches of %d new tasks\n", kBatches, kBatchSize);
    // Mutations over summed request time, not over the run's wall time: 4000 mutations in 2 s of
    // requests would print 2000.
    std::printf("  throughput      %8.0f mutations/s\n",
                double(kBatches * kBatchSize) / (double(totalNs) / 1e9));
    std::printf("  batch latency   median %.1f ms · p95 %.1f ms · max %.1f ms\n", applyStats.median,
                applyStats.p95, applyStats.max);

    // --- change read: the first 1000 tasks, as the pull reads them, 30 times.
    const QString read =
        u"/rest/v1/tasks?"_s + QString::fromLatin1(sync::Pull::changeRead(sync::Table::Tasks, 0).encoded());
    std::vector<double> readMs;
    qint64 bytes = 0;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        const auto [status, answer] = ownerClient.send("GET", read);
        // Taken once the whole body has been read but before the JSON is parsed for the check
        // below.
        readMs.push_back(double(t.nsecsElapsed()) / 1e6);
        bytes = answer.size();
        // Although the owner has 4000 tasks by now, exactly 1000 rows are expected, one full page.
        // Fewer or more would make the rounds incomparable, so they end the run.
        if (status != 200 || QJsonDocument::fromJson(answer).array().size() != 1000) {
            std::fprintf(stderr, "change read failed: %d\n", status);
            return 1;
        }
    }
    const Stats readStats = statsOf(readMs);
    std::printf("change read of 1000 rows (%lld bytes)\n", static_cast<long long>(bytes));
    std::printf("  latency         median %.1f ms · p95 %.1f ms · max %.1f ms\n", readStats.median,
                readStats.p95, readStats.max);

    // --- realtime fan-out: 100 members of one project, one socket each; the owner changes a
    // task of the project 20 times; time from sending the change until the last socket has
    // heard of it.
    auto projectSession = newSession(owner, clock, 1000);
    // The project's id is made locally by dispatch(), so it can be used without reading it from
    // the server's answer.
    const sync::Mutation project =
        projectSession->dispatch(u"project.create", QJsonObject{{u"name"_s, u"Fan-out"_s}});
    const QString projectId = project.entityIds.first();
    QJsonArray projectBatch;
    for (const sync::Mutation& m : projectSession->pending())
        projectBatch.append(m.toJsonObject());
    ownerClient.send("POST", u"/rest/v1/rpc/apply_mutations"_s,
                     QJsonDocument(QJsonObject{{u"batch"_s, projectBatch}}).toJson(QJsonDocument::Compact));

    constexpr int kSockets = 100;
    std::vector<std::unique_ptr<sync::RealtimeClient>> sockets;
    // One counter per socket, at the socket's index. The handlers below keep a reference to this
    // vector, so it must not go away while a client can still emit.
    std::vector<int> heard(kSockets, 0);
    QStringList memberRows;
    std::vector<QString> members;
    // Gathers the member rows so that a single insert adds all 100; this happens before the first
    // socket starts.
    for (int i = 0; i < kSockets; ++i) {
        members.push_back(backend.createUser(u"member%1@example.com"_s.arg(i)));
        memberRows.append(u"('%1','%2','editor')"_s.arg(projectId, members.back()));
    }
    backend.database().sql(u"insert into public.project_members (project_id, user_id, role) values %1"_s.arg(
        memberRows.join(u',')));
    for (int i = 0; i < kSockets; ++i) {
        auto client = std::make_unique<sync::RealtimeClient>(
            sync::RealtimeClient::Options{base, key, u"sync"_s, sync::realtimeTables(), 25000, {1000}, {}});
        // Connected before start(), so that no change can arrive unheard. `i` is captured by value
        // because the loop variable is gone when the signal fires.
        QObject::connect(client.get(), &sync::RealtimeClient::changed, [&heard, i] { ++heard[size_t(i)]; });
        client->start(QString::fromLatin1(backend.tokenFor(members[size_t(i)])));
        sockets.push_back(std::move(client));
    }
    // The rounds begin only when all sockets have joined; otherwise the time one of them takes to
    // join would be measured as fan-out.
    if (!bench::spinUntil(
            [&] {
                return std::all_of(sockets.begin(), sockets.end(), [](auto& s) { return s->isJoined(); });
            },
            30000)) {
        std::fprintf(stderr, "not every socket joined\n");
        return 1;
    }
    std::vector<double> fanoutMs;
    std::vector<double> firstMs;
    for (int round = 0; round < 20; ++round) {
        bench::spinFor(100); // let the previous round's stragglers arrive
        // Reset after the pause and not before it, or late signals of the previous round would
        // count as having heard this one.
        std::fill(heard.begin(), heard.end(), 0);
        auto session = newSession(owner, clock, 2000 + round);
        const QByteArray body = batchBody(*session, 1, projectId);
        QElapsedTimer t;
        t.start();
        // Client::send() would wait for the reply, but here the sockets have to be watched while
        // the request is still under way. The clock is already running, so a round's time includes
        // building the request and opening a new connection.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(base + u"/rest/v1/rpc/apply_mutations"_s));
        request.setRawHeader("apikey", key.toUtf8());
        request.setRawHeader("authorization", "Bearer " + backend.tokenFor(owner));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = network.post(request, body);
        // -1 means that no socket has heard yet. The time is noted at the first check that finds
        // one, so its precision is that of the polling. When all have heard, this same check has
        // set it, so a negative value never reaches firstMs.
        double first = -1;
        const bool all = bench::spinUntil(
            [&] {
                const bool any = std::any_of(heard.begin(), heard.end(), [](int n) { return n > 0; });
                if (any && first < 0)
                    first = double(t.nsecsElapsed()) / 1e6;
                return std::all_of(heard.begin(), heard.end(), [](int n) { return n > 0; });
            },
            20000);
        // Read before waiting for the reply, since the sockets may hear of the change before the
        // sender gets its answer.
        const double last = double(t.nsecsElapsed()) / 1e6;
        // The access manager ends with this round and takes its replies with it, so the request is
        // given time to finish first.
        bench::spinUntil([&] { return reply->isFinished(); }, 20000);
        reply->deleteLater();
        if (!all) {
            std::fprintf(stderr, "round %d: only %ld of %d sockets heard the change\n", round,
                         std::count_if(heard.begin(), heard.end(), [](int n) { return n > 0; }), kSockets);
            return 1;
        }
        fanoutMs.push_back(last);
        firstMs.push_back(first);
    }
    const Stats fanout = statsOf(fanoutMs);
    const Stats firstStats = statsOf(firstMs);
    std::printf("realtime fan-out to %d sockets of %d project members (20 changes)\n", kSockets, kSockets);
    std::printf("  first socket    median %.1f ms · p95 %.1f ms\n", firstStats.median, firstStats.p95);
    std::printf("  last socket     median %.1f ms · p95 %.1f ms · max %.1f ms\n", fanout.median, fanout.p95,
                fanout.max);
    // `heard` was declared after `sockets` and is destroyed before them, so the clients are
    // stopped, and their last events handled, while the counters still exist.
    for (auto& s : sockets)
        s->stop();
    bench::spinFor(200);
    return 0;
}
