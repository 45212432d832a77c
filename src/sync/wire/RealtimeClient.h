#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace kelu::sync
{

// The tables whose changes the data service listens for.
inline const QStringList& realtimeTables()
{
    static const QStringList tables = {
        QStringLiteral("tasks"),          QStringLiteral("projects"),      QStringLiteral("milestones"),
        QStringLiteral("lists"),          QStringLiteral("clients"),       QStringLiteral("project_members"),
        QStringLiteral("client_members"), QStringLiteral("notifications"), QStringLiteral("time_entries"),
    };
    return tables;
}

// A client of the backend's realtime socket: one Phoenix channel (JSON serializer 1.0.0)
// listening for `postgres_changes` on a list of tables. It only reports that something
// changed; the data service then reloads. It keeps itself connected: heartbeats, and on a
// lost connection or a refused join it tries again after a jittered back-off.
class RealtimeClient : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QString baseUrl;        // the backend's base URL (http or https)
        QString publishableKey; // sent as `apikey`
        QString channel = QStringLiteral("sync");
        QStringList tables;
        int heartbeatMs = 25000;
        // Delays before reconnecting or rejoining, by attempt; the last repeats. Each is
        // spread by ±20 % so that many clients do not come back in step.
        QList<int> backoffMs = {1000, 2000, 5000, 10000};
        std::function<double()> random; // uniform in [0, 1); a system source when empty
    };

    explicit RealtimeClient(Options options, QObject* parent = nullptr);
    ~RealtimeClient() override;

    // Connects and joins with this access token.
    void start(const QString& accessToken);
    // Hands a fresh access token to the joined channel (and uses it for every later join).
    void setAccessToken(const QString& accessToken);
    // Leaves the channel, closes the socket and cancels every timer.
    void stop();

    bool isJoined() const;

    // The socket address for a base URL: ws(s)://host/realtime/v1/websocket?apikey=…&vsn=1.0.0.
    static QUrl socketUrl(const QString& baseUrl, const QString& publishableKey);
    // The phx_join payload: postgres_changes with event "*" on schema public for each table.
    static QJsonObject joinPayload(const QStringList& tables, const QString& accessToken);

signals:
    // A change arrived on one of the tables (its content is not used).
    void changed();
    // The channel is joined (again).
    void joined();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kelu::sync
