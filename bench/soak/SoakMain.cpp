// kelu-sync-soak: several devices of one person (or of several people sharing a project) work
// against the local backend at once, through offline periods, gateway restarts and program
// restarts; then everyone comes online and the tool checks that every outbox was sent and
// every device holds exactly the server's rows. It prints the figures of the run; the exit
// code is 0 only when everything converged.
//
//   kelu-sync-soak [--clients K] [--actions N] [--seed S] [--users U] [--quiet-timeout SEC]
//                  [--skew-minutes MIN]
//
// The random choices (actions, payloads, which device, when the network goes, when the
// gateway and the programs restart) come from the seed, so a failing seed replays the same
// choices; the timing of the network does not replay.
#include "soak/ActionMix.h"
#include "soak/Convergence.h"
#include "soak/Device.h"
#include "support/LocalBackend.h"

#include "sync/domain/Records.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace kelu;
using namespace Qt::StringLiterals;

namespace
{

struct Options {
    int clients = 5;
    int actions = 2000; // per client
    int users = 1;
    quint64 seed = 0;
    int quietTimeoutSeconds = 300;
    int skewMinutes = 0; // each device's clock is off by up to this much, either way
};

std::optional<Options> parse(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Sync soak against the local backend"_s);
    parser.addHelpOption();
    const QCommandLineOption clients(u"clients"_s, u"Devices working at once."_s, u"K"_s, u"5"_s);
    const QCommandLineOption actions(u"actions"_s, u"Actions per device."_s, u"N"_s, u"2000"_s);
    const QCommandLineOption seed(u"seed"_s, u"Seed of every random choice (default: from the time)."_s,
                                  u"S"_s);
    const QCommandLineOption users(u"users"_s, u"People the devices belong to (they share a project)."_s,
                                   u"U"_s, u"1"_s);
    const QCommandLineOption quiet(u"quiet-timeout"_s, u"Longest wait for convergence, in seconds."_s,
                                   u"SEC"_s, u"300"_s);
    const QCommandLineOption skew(u"skew-minutes"_s,
                                  u"Each device's clock is off by up to this much, ahead or behind (from the seed)."_s,
                                  u"MIN"_s, u"0"_s);
    parser.addOptions({clients, actions, seed, users, quiet, skew});
    parser.process(app);

    Options o;
    bool ok = true;
    const auto number = [&parser, &ok](const QCommandLineOption& option, int low) {
        bool fine = false;
        const int value = parser.value(option).toInt(&fine);
        ok = ok && fine && value >= low;
        return value;
    };
    o.clients = number(clients, 1);
    o.actions = number(actions, 0);
    o.users = number(users, 1);
    o.quietTimeoutSeconds = number(quiet, 1);
    o.skewMinutes = number(skew, 0);
    if (parser.isSet(seed)) {
        bool fine = false;
        o.seed = parser.value(seed).toULongLong(&fine);
        ok = ok && fine;
    } else {
        o.seed = quint64(QDateTime::currentMSecsSinceEpoch());
    }
    if (!ok || o.users > o.clients) {
        std::fprintf(stderr,
                     "invalid arguments (every number a whole number, at most as many users as clients)\n");
        return std::nullopt;
    }
    return o;
}

// Warnings of the engine and the gateway (a deadlock, a failed reload), counted by category
// and text for the report instead of flooding it.
// Guarded: the gateway's database threads log too.
QMutex g_warningsLock;
QMap<QString, int> g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg) {
        const QString key =
            QString::fromLatin1(context.category) + u": "_s + soak::withoutIds(message).left(160);
        const QMutexLocker lock(&g_warningsLock);
        ++g_warnings[key];
    } else if (g_previousHandler) {
        g_previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

long peakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Steps at which something happens, drawn up front: `count` distinct steps in the middle
// 80 % of the run.
QSet<int> stepsOf(std::mt19937_64& random, int total, int count)
{
    QSet<int> steps;
    if (total < 10)
        return steps;
    std::uniform_int_distribution<int> at(total / 10, total - total / 10);
    while (steps.size() < count)
        steps.insert(at(random));
    return steps;
}

class Soak
{
public:
    explicit Soak(Options options)
        : m_options(options), m_random(options.seed),
          m_backend(QStringLiteral(KELU_SOURCE_DIR), u"pg-soak"_s, 8)
    {
    }

    int run()
    {
        std::printf("kelu-sync-soak: seed %llu\n", static_cast<unsigned long long>(m_options.seed));
        std::printf("clients %d, users %d, actions %d per client (%d in all)\n", m_options.clients,
                    m_options.users, m_options.actions, m_options.clients * m_options.actions);
        std::fflush(stdout);
        if (!setUp())
            return 2;
        QElapsedTimer runTimer;
        runTimer.start();
        work();
        const qint64 workMs = runTimer.elapsed();
        const bool drained = quiet();
        const qint64 convergeMs = runTimer.elapsed() - workMs;
        const QStringList differences = compare();
        const QStringList lost = lostMutations();
        const bool converged = drained && differences.isEmpty() && lost.isEmpty();
        report(workMs, convergeMs, drained, differences + lost);
        if (!differences.isEmpty())
            diagnose();
        if (converged)
            std::printf("converged: yes\n");
        else
            std::printf("converged: no (seed %llu)\n", static_cast<unsigned long long>(m_options.seed));
        return converged ? 0 : 1;
    }

private:
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

    bool setUp()
    {
        if (!m_backend.ok()) {
            std::fprintf(stderr, "backend: %s\n", qPrintable(m_backend.error()));
            return false;
        }
        for (int u = 0; u < m_options.users; ++u) {
            const QString id = m_backend.createUser(u"soak%1@example.com"_s.arg(u));
            if (id.isEmpty()) {
                std::fprintf(stderr, "user: %s\n", qPrintable(m_backend.error()));
                return false;
            }
            m_users << id;
            // Long enough for the longest run; the devices never refresh it.
            m_tokens << QString::fromLatin1(m_backend.tokenFor(id, 7 * 86400));
        }
        if (m_options.users > 1 && !shareProject())
            return false;
        for (int i = 0; i < m_options.clients; ++i) {
            const int user = i % m_options.users;
            // Drawn only when asked for, so runs without skew replay their old seeds.
            qint64 skewMs = 0;
            if (m_options.skewMinutes > 0) {
                const qint64 most = qint64(m_options.skewMinutes) * 60000;
                skewMs = std::uniform_int_distribution<qint64>(-most, most)(m_random);
                std::printf("device %d: clock %+.1f min\n", i, double(skewMs) / 60000.0);
            }
            m_devices.push_back(std::make_unique<soak::Device>(
                soak::Device::Setup{m_backend.baseUrl(), m_backend.publishableKey(), m_users[user],
                                    m_tokens[user], m_options.seed + 1 + quint64(i), skewMs}));
            m_devices.back()->start();
        }
        const bool ready = bench::spinUntil(
            [this] {
                return std::all_of(m_devices.begin(), m_devices.end(),
                                   [](const auto& d) { return d->reloads() > 0; });
            },
            60000);
        if (!ready) {
            std::fprintf(stderr, "not every device finished its first reload\n");
            return false;
        }
        return true;
    }

    // The first user's project with every other user as an editor, so that their devices
    // meet on the same tasks.
    bool shareProject()
    {
        const backend::ScratchDatabase& db = m_backend.database();
        const backend::ScratchDatabase::Output project = db.sql(
            u"insert into public.projects (id, owner_id, name) values (gen_random_uuid(), '%1', 'Gemeinsam') "
            "returning id"_s.arg(m_users.first()));
        if (!project.ok) {
            std::fprintf(stderr, "shared project: %s\n", qPrintable(project.err));
            return false;
        }
        const QString projectId = project.out.section(u'\n', 0, 0).trimmed();
        QStringList members;
        for (qsizetype u = 1; u < m_users.size(); ++u)
            members << u"('%1', '%2', 'editor')"_s.arg(projectId, m_users[u]);
        const backend::ScratchDatabase::Output added =
            db.sql(u"insert into public.project_members (project_id, user_id, role) values %1"_s.arg(
                members.join(u", ")));
        if (!added.ok) {
            std::fprintf(stderr, "members: %s\n", qPrintable(added.err));
            return false;
        }
        return true;
    }

    void work()
    {
        const int total = m_options.clients * m_options.actions;
        const QSet<int> gatewayStops = stepsOf(m_random, total, std::max(1, total / 2500));
        const QSet<int> programRestarts = stepsOf(m_random, total, std::max(1, total / 1000));
        std::vector<int> left(m_devices.size(), m_options.actions);
        std::vector<int> offlineUntil(m_devices.size(), -1);
        int gatewayUpAt = -1; // while the gateway is down: the step at which it comes back

        for (int step = 0; step < total; ++step) {
            // The gateway goes down for a while and comes back on the same port.
            if (gatewayUpAt >= 0 && step >= gatewayUpAt) {
                if (!m_backend.startGateway())
                    std::fprintf(stderr, "gateway restart failed: %s\n", qPrintable(m_backend.error()));
                gatewayUpAt = -1;
            }
            if (gatewayStops.contains(step) && m_backend.gatewayRunning()) {
                m_backend.stopGateway();
                ++m_gatewayRestarts;
                gatewayUpAt = step + between(5, 60);
            }
            // Devices lose their network and get it back; at least one period in every run.
            for (size_t i = 0; i < m_devices.size(); ++i) {
                if (offlineUntil[i] >= 0 && step >= offlineUntil[i]) {
                    m_devices[i]->comeBack();
                    offlineUntil[i] = -1;
                }
            }
            if (chance(1.0 / 150) || (m_offlinePeriods == 0 && step == total / 3)) {
                const size_t i = size_t(between(0, int(m_devices.size()) - 1));
                if (!m_devices[i]->isOffline()) {
                    m_devices[i]->goOffline(chance(0.5));
                    offlineUntil[i] = step + between(20, 400);
                    ++m_offlinePeriods;
                }
            }
            // A program quits and starts again over its local database.
            if (programRestarts.contains(step)) {
                m_devices[size_t(between(0, int(m_devices.size()) - 1))]->restart();
                ++m_programRestarts;
            }

            // The next action, on a device that has actions left.
            std::discrete_distribution<size_t> pick(left.begin(), left.end());
            const size_t i = pick(m_random);
            --left[i];
            act(*m_devices[i]);
            m_devices[i]->observe();

            // A short turn of the event loop, now and then a longer pause.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (chance(0.2))
                bench::spinFor(between(1, 20));
        }
    }

    void act(soak::Device& device)
    {
        const std::shared_ptr<sync::SyncSession> session = device.session();
        if (!session) {
            ++m_withoutSession;
            return;
        }
        QStringList others = m_users;
        others.removeAll(device.userId());
        const soak::Step step =
            soak::nextStep(m_random, session->store(), device.userId(),
                           std::span<const QString>(others.constData(), size_t(others.size())));
        const bool done =
            step.isUndo() ? device.undoLast() : device.dispatch(step.name, step.payload).has_value();
        if (done)
            ++m_dispatched[step.name];
    }

    // Everyone online, the gateway up: wait until every outbox is sent and nothing moves,
    // then reload every device once more.
    bool quiet()
    {
        if (!m_backend.gatewayRunning() && !m_backend.startGateway()) {
            std::fprintf(stderr, "gateway restart failed: %s\n", qPrintable(m_backend.error()));
            return false;
        }
        for (const auto& device : m_devices)
            if (device->isOffline())
                device->comeBack();
        const int timeoutMs = m_options.quietTimeoutSeconds * 1000;
        QElapsedTimer timer;
        timer.start();
        const auto left = [&timer, timeoutMs] {
            return int(std::max<qint64>(1, timeoutMs - timer.elapsed()));
        };
        const bool drained = bench::spinUntil(
            [this] {
                return std::all_of(m_devices.begin(), m_devices.end(), [](const auto& d) {
                    d->observe();
                    return d->drained();
                });
            },
            timeoutMs);
        if (!drained) {
            std::fprintf(stderr, "outboxes not sent after %d s\n", m_options.quietTimeoutSeconds);
            return false;
        }
        m_drainMs = timer.elapsed();
        if (!settle(left()))
            return false;
        for (const auto& device : m_devices) {
            bool reloaded = false;
            for (int attempt = 0; attempt < 3 && !reloaded; ++attempt)
                reloaded = device->reloadNow();
            if (!reloaded)
                std::fprintf(stderr, "a device's final reload failed three times\n");
        }
        return settle(left());
    }

    // Waits until no device has a request under way or anything to send for a while (longer
    // than the realtime quiet time, so reloads that events cause have started and ended).
    bool settle(int timeoutMs)
    {
        QElapsedTimer still;
        still.start();
        const bool settled = bench::spinUntil(
            [this, &still] {
                for (const auto& d : m_devices)
                    if (d->network().inFlight() > 0 || !d->drained())
                        still.restart();
                return still.elapsed() > 1500;
            },
            timeoutMs);
        if (!settled)
            std::fprintf(stderr, "the devices did not come to rest\n");
        return settled;
    }

    // Every device against the server as its user sees it: the outbox, the six pulled tables
    // and the profile.
    QStringList compare()
    {
        QStringList out;
        std::map<QString, std::map<QString, QList<QJsonObject>>> serverByUser;
        for (size_t i = 0; i < m_devices.size(); ++i) {
            soak::Device& device = *m_devices[i];
            const QString who = u"device %1"_s.arg(i);
            const std::shared_ptr<sync::SyncSession> session = device.session();
            if (!session) {
                out << who + u": no session"_s;
                continue;
            }
            if (session->pendingCount() > 0)
                out << who + u": %1 mutations still in the outbox"_s.arg(session->pendingCount());
            auto& server = serverByUser[device.userId()];
            if (server.empty() && !readServer(device, server)) {
                out << who + u": the server's rows could not be read"_s;
                continue;
            }
            for (const auto& [table, rows] : server) {
                const std::optional<sync::Table> t = sync::tableFromName(table);
                for (const QString& line : soak::rowDifferences(
                         table, sync::pulledFields(*t), session->store().allIncludingDeleted(table), rows))
                    out << who + u": "_s + line;
            }
        }
        return out;
    }

    // Mutations a device made that the server neither applied (its action log) nor refused:
    // lost on the way. Also counts what the log holds.
    QStringList lostMutations()
    {
        const backend::ScratchDatabase::Output logged =
            m_backend.database().sql(u"select client_id from public.action_log"_s);
        if (!logged.ok)
            return {u"the action log could not be read: "_s + logged.err};
        QSet<QString> onServer;
        for (const QString& id : logged.out.split(u'\n', Qt::SkipEmptyParts))
            onServer.insert(id.trimmed().toLower());
        m_logged = int(onServer.size());
        QSet<QString> rejected;
        for (const auto& d : m_devices)
            for (const QString& id : d->network().tally().rejectedIds)
                rejected.insert(id.toLower());
        QStringList out;
        for (size_t i = 0; i < m_devices.size(); ++i) {
            const QHash<QString, QString>& made = m_devices[i]->made();
            for (auto it = made.begin(); it != made.end(); ++it)
                if (!onServer.contains(it.key().toLower()) && !rejected.contains(it.key().toLower()))
                    out << u"device %1: %2 %3 never reached the server"_s.arg(i).arg(it.value(), it.key());
        }
        out.sort();
        return out;
    }

    bool readServer(const soak::Device& device, std::map<QString, QList<QJsonObject>>& into)
    {
        const int user = int(m_users.indexOf(device.userId()));
        soak::ServerRows reader(m_backend.baseUrl(), m_backend.publishableKey(), m_tokens[user]);
        for (sync::Table table : sync::kSyncedTables) {
            const std::optional<QList<QJsonObject>> rows =
                reader.read(sync::tableName(table), sync::pulledFields(table));
            if (!rows) {
                std::fprintf(stderr, "%s\n", qPrintable(reader.error()));
                return false;
            }
            into[sync::tableName(table)] = *rows;
        }
        return true;
    }

    // Tells apart what a full pull from the beginning repairs (the incremental pulls missed a
    // change) from what it does not (the device's own state went wrong).
    void diagnose()
    {
        for (const auto& device : m_devices) {
            device->service().setCursor(std::nullopt);
            device->reloadNow();
        }
        settle(60000);
        const QStringList left = compare();
        std::printf("after a full pull on every device: %s\n",
                    left.isEmpty() ? "no differences left"
                                   : qPrintable(u"%1 differences left"_s.arg(left.size())));
    }

    void report(qint64 workMs, qint64 convergeMs, bool drained, const QStringList& differences)
    {
        soak::MutationTally tally;
        soak::Refusals refused;
        int reloads = 0;
        int failedReloads = 0;
        for (const auto& d : m_devices) {
            tally += d->network().tally();
            refused.input += d->refusals().input;
            refused.unfit += d->refusals().unfit;
            refused.noUndo += d->refusals().noUndo;
            refused.closed += d->refusals().closed;
            reloads += d->reloads();
            failedReloads += d->failedReloads();
        }
        int dispatched = 0;
        QStringList mix;
        for (auto it = m_dispatched.begin(); it != m_dispatched.end(); ++it) {
            dispatched += it.value();
            mix << u"%1 %2"_s.arg(it.key()).arg(it.value());
        }
        const double seconds = double(workMs + convergeMs) / 1000.0;
        std::printf("actions taken: %d (%s)\n", dispatched, qPrintable(mix.join(u", ")));
        std::printf("refused actions: %d (payload %d, unfit %d, nothing to undo %d, no session %d)\n",
                    refused.total() + m_withoutSession, refused.input, refused.unfit, refused.noUndo,
                    refused.closed + m_withoutSession);
        std::printf("mutations applied: %d (the server's action log)\n", m_logged);
        std::printf("answers to sent mutations: applied %d, duplicate %d, rejected %d (answers lost with "
                    "the connection are not counted)\n",
                    tally.applied, tally.duplicate, tally.rejected);
        for (auto it = tally.rejections.begin(); it != tally.rejections.end(); ++it)
            std::printf("  rejected %d× %s\n", it.value(), qPrintable(it.key()));
        const auto byStatus = [](const QMap<int, int>& counts) {
            QStringList out;
            for (auto it = counts.begin(); it != counts.end(); ++it)
                out << u"%1× status %2"_s.arg(it.value()).arg(it.key());
            return out.isEmpty() ? u"none"_s : out.join(u", ");
        };
        int worstAttempts = 0;
        for (const auto& d : m_devices)
            worstAttempts = std::max(worstAttempts, d->worstAttempts());
        std::printf("failed sends of the outbox: %s; most failed sends in a row on one device (offline ones "
                    "included): %d\n",
                    qPrintable(byStatus(tally.failedSends)), worstAttempts);
        std::printf("mutations per second: %.1f (applied, over %.1f s of work and convergence)\n",
                    seconds > 0 ? double(m_logged) / seconds : 0.0, seconds);
        std::printf("work phase: %.1f s\n", double(workMs) / 1000.0);
        if (m_drainMs >= 0)
            std::printf("outboxes empty after %.1f s of the quiet period\n", double(m_drainMs) / 1000.0);
        else
            std::printf("outboxes never all empty\n");
        std::printf("time to converge: %.1f s (outboxes sent, final reloads done, devices at rest)%s\n",
                    double(convergeMs) / 1000.0, drained ? "" : " (did not settle)");
        std::printf("reloads: %d succeeded, %d failed; failed reads: %s\n", reloads, failedReloads,
                    qPrintable(byStatus(tally.failedReads)));
        std::printf("offline periods: %d, gateway restarts: %d, client restarts: %d\n", m_offlinePeriods,
                    m_gatewayRestarts, m_programRestarts);
        {
            const QMutexLocker lock(&g_warningsLock);
            for (auto it = g_warnings.begin(); it != g_warnings.end(); ++it)
                std::printf("warning %d× %s\n", it.value(), qPrintable(it.key()));
        }
        std::printf("peak memory: %ld MB (maxrss of the process, gateway included)\n", peakMemoryKb() / 1024);
        if (!differences.isEmpty()) {
            std::printf("differences and lost mutations: %lld\n", static_cast<long long>(differences.size()));
            for (const QString& line : differences.first(std::min<qsizetype>(differences.size(), 60)))
                std::printf("  %s\n", qPrintable(line));
        }
    }

    Options m_options;
    std::mt19937_64 m_random;
    bench::LocalBackend m_backend;
    QStringList m_users;
    QStringList m_tokens;
    std::vector<std::unique_ptr<soak::Device>> m_devices;
    QMap<QString, int> m_dispatched;
    int m_withoutSession = 0;
    int m_logged = 0;
    qint64 m_drainMs = -1; // from the start of the quiet period until every outbox was sent
    int m_offlinePeriods = 0;
    int m_gatewayRestarts = 0;
    int m_programRestarts = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The engine reports every failed reload and rejected mutation; the figures count them.
    QLoggingCategory::setFilterRules(u"*.debug=false\n*.info=false"_s);
    g_previousHandler = qInstallMessageHandler(countWarnings);
    const std::optional<Options> options = parse(app);
    if (!options)
        return 2;
    Soak soak(*options);
    return soak.run();
}
