// One computer of the crash loop: the program's data service over the real encrypted local
// database (its key in the desktop's Secret Service) and the real gateway, making changes as
// fast as a busy person would. It prints "acked <client id>" for each change once the local
// database holds it: from then on the change has been confirmed to the user and must survive
// whatever happens to the process. The test kills it at random moments and starts it again.
//
//   kelu-crash-device FOLDER URL KEY USER TOKEN SEED          work until killed
//   kelu-crash-device FOLDER URL KEY USER TOKEN SEED --drain  send what is left, print
//                                                             "drained" and end
#include "core/Clock.h"
#include "core/Scheduler.h"
#include "store/credentials/KeychainCredentialStore.h"
#include "store/localdb/LocalDbService.h"
#include "sync/domain/Errors.h"
#include "sync/domain/Ids.h"
#include "sync/engine/DataService.h"
#include "sync/wire/Backend.h"
#include "sync/wire/BackendTransport.h"

#include "kelu/buildconfig.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>

#include <cstdio>
#include <random>

using namespace kelu;
using namespace Qt::StringLiterals;

namespace
{

void say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

struct Device {
    Device(const QStringList& args)
        : folder(args.at(1)), seed(args.at(6).toULongLong()), random(seed),
          client(transport, {args.at(2), args.at(3), 10000}),
          database(std::make_shared<store::LocalDbService>(store::LocalDbService::databasePathIn(folder),
                                                           credentials))
    {
        const QString user = args.at(4);
        const QString token = args.at(5);
        client.setAccessTokenSource([token] { return token; });
        sync::DataService::Options options;
        options.clock = &clock;
        options.persistence = database;
        options.backend = &client;
        options.accessToken = [token] { return token; };
        options.scheduler = &scheduler;
        service = std::make_unique<sync::DataService>(std::move(options));
        stop = service->start(
            sync::SignInSource{[user] { return std::optional<QString>(user); },
                               [](std::function<void()>) { return std::function<void()>([] {}); }});
    }

    // The program's way out: the data service goes, then the database, which waits for the
    // write on its worker. A write still in flight keeps the session, and the session the
    // database, so the database is closed here rather than left to the last owner.
    ~Device()
    {
        service.reset();
        database->close();
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool ready() const { return service->getState()->status == sync::SnapshotStatus::Ready; }

    // One change: a new task most of the time, else a new title or completion of one of ours.
    std::optional<sync::Mutation> act(int n)
    {
        const sync::SnapshotPtr snapshot = service->getState();
        QStringList open;
        for (const sync::Task& task : snapshot->tasks)
            if (task.status == u"todo")
                open << task.id;
        const int pick = std::uniform_int_distribution<int>(0, 9)(random);
        try {
            if (open.isEmpty() || pick < 6)
                return service->dispatch(u"task.create", {{u"title"_s, u"crash %1-%2"_s.arg(seed).arg(n)}});
            const QString id = open.at(std::uniform_int_distribution<qsizetype>(0, open.size() - 1)(random));
            if (pick < 9)
                return service->dispatch(
                    u"task.update",
                    {{u"id"_s, id},
                     {u"patch"_s, QJsonObject{{u"title"_s, u"renamed %1-%2"_s.arg(seed).arg(n)}}}});
            return service->dispatch(u"task.complete", {{u"id"_s, id}});
        } catch (const std::exception& e) {
            say(u"refused "_s + QString::fromUtf8(e.what()));
            return std::nullopt;
        }
    }

    QString folder;
    quint64 seed;
    std::mt19937_64 random;
    core::SystemClock clock;
    core::QtScheduler scheduler;
    store::KeychainCredentialStore credentials{QString::fromLatin1(build::kAppId)};
    sync::NetworkTransport transport;
    sync::BackendClient client;
    std::shared_ptr<store::LocalDbService> database;
    std::unique_ptr<sync::DataService> service;
    std::function<void()> stop;
};

QCoro::Task<> work(Device& device, bool drain)
{
    while (!device.ready()) {
        QTimer tick;
        tick.start(10);
        co_await tick;
    }
    say(u"ready pending %1"_s.arg(device.service->session()->pendingCount()));
    if (drain) {
        while (device.service->session()->pendingCount() > 0 || device.service->session()->isFlushing()) {
            QTimer tick;
            tick.start(20);
            co_await tick;
        }
        // The outbox emptied by the last answers is stored before the program ends.
        QCoro::Task<> stored = device.service->session()->settled();
        co_await std::move(stored);
        say(u"drained"_s);
        QCoreApplication::exit(0);
        co_return;
    }
    for (int n = 0;; ++n) {
        const std::optional<sync::Mutation> made = device.act(n);
        if (made) {
            // Confirmed once the local database holds it, as the user's view shows it.
            QCoro::Task<> saved = device.service->session()->settled();
            co_await std::move(saved);
            say(u"acked "_s + made->clientId);
        }
        QTimer pause;
        pause.start(std::uniform_int_distribution<int>(0, 15)(device.random));
        co_await pause;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7) {
        std::fprintf(stderr, "usage: kelu-crash-device FOLDER URL KEY USER TOKEN SEED [--drain]\n");
        return 2;
    }
    Device device(args);
    QCoro::Task<> running = work(device, args.size() > 7 && args.at(7) == u"--drain");
    return app.exec();
}
