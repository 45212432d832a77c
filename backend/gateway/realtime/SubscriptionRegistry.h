#pragma once

#include "realtime/PostgresChanges.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace kelu::backend
{

// Identifies one joined channel across the hub (a socket may join several).
using ChannelKey = quint64;

// Which joined channels want which changes, and as which user. Indexed by table so that the
// work for one change grows with that table's subscribers, not with every open channel.
class SubscriptionRegistry
{
public:
    // A channel that wants a change, with the ids of its subscriptions that match it.
    struct Target {
        ChannelKey channel;
        QList<qint64> subscriptionIds;
        friend bool operator==(const Target&, const Target&) = default;
    };

    // Registers (or replaces) a channel's subscriptions; answers the id given to each request,
    // in order. Ids are never reused, so an event cannot be mistaken for an older subscription.
    QList<qint64> add(ChannelKey channel, const QString& userId, const QList<ChangeRequest>& requests);
    void remove(ChannelKey channel);
    // A channel handed a token of another user from now on sees that user's rows.
    void setUser(ChannelKey channel, const QString& userId);

    // The channels subscribed to this kind of change on this table, grouped by their user.
    QHash<QString, QList<Target>> match(const QString& table, ChangeKind kind) const;

    bool contains(ChannelKey channel) const { return m_channels.contains(channel); }
    qsizetype channelCount() const { return m_channels.size(); }

private:
    struct Subscription {
        qint64 id;
        ChangeRequest request;
    };
    struct Channel {
        QString userId;
        QList<Subscription> subscriptions;
    };

    QHash<ChannelKey, Channel> m_channels;
    QHash<QString, QSet<ChannelKey>> m_byTable;
    qint64 m_nextId = 1;
};

} // namespace kelu::backend
