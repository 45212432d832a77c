/*
 * Keeps two maps in step: channels with their user and subscriptions, and an index from table to
 * the channels that want it. Adding and removing change both, while a lookup starts at the index,
 * reads the channels it names and groups the matches by user.
 */
#include "realtime/SubscriptionRegistry.h"

namespace kelu::backend
{

QList<qint64> SubscriptionRegistry::add(ChannelKey channel, const QString& userId,
                                        const QList<ChangeRequest>& requests)
{
    // Clears the old entries first, so tables the channel no longer asks for do not keep it in the
    // index.
    remove(channel);
    Channel entry{userId, {}};
    QList<qint64> ids;
    ids.reserve(requests.size());
    for (const ChangeRequest& request : requests) {
        const qint64 id = m_nextId++;
        entry.subscriptions.append(Subscription{id, request});
        m_byTable[request.table].insert(channel);
        ids.append(id);
    }
    m_channels.insert(channel, std::move(entry));
    return ids;
}

void SubscriptionRegistry::remove(ChannelKey channel)
{
    const auto it = m_channels.constFind(channel);
    if (it == m_channels.cend())
        return;
    for (const Subscription& subscription : it->subscriptions) {
        // Two subscriptions of one channel to the same table share one index entry, so the second
        // pass may find it already gone.
        const auto table = m_byTable.find(subscription.request.table);
        if (table == m_byTable.end())
            continue;
        table->remove(channel);
        if (table->isEmpty())
            m_byTable.erase(table);
    }
    m_channels.erase(it);
}

void SubscriptionRegistry::setUser(ChannelKey channel, const QString& userId)
{
    const auto it = m_channels.find(channel);
    if (it != m_channels.end())
        it->userId = userId;
}

QHash<QString, QList<SubscriptionRegistry::Target>> SubscriptionRegistry::match(const QString& table,
                                                                                ChangeKind kind) const
{
    QHash<QString, QList<Target>> byUser;
    const auto subscribers = m_byTable.constFind(table);
    if (subscribers == m_byTable.cend())
        return byUser;
    for (const ChannelKey key : *subscribers) {
        // Dereferenced unchecked: add and remove keep each indexed key present in m_channels.
        const Channel& channel = *m_channels.constFind(key);
        QList<qint64> ids;
        for (const Subscription& subscription : channel.subscriptions) {
            if (subscription.request.table == table && subscription.request.kinds.testFlag(kind))
                ids.append(subscription.id);
        }
        if (!ids.isEmpty())
            byUser[channel.userId].append(Target{key, ids});
    }
    return byUser;
}

} // namespace kelu::backend
