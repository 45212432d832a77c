#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <optional>

namespace kelu::backend
{

// Releases items per key in the order they were queued, although the decisions about them
// (whether to deliver each) may arrive in any order. The realtime hub queues each change per
// user while that user's visibility checks run in parallel, so a user still sees changes in
// the order the database announced them.
template <typename Item> class OrderedRelease
{
public:
    using Ticket = quint64;

    Ticket enqueue(const QString& key, Item item)
    {
        const Ticket ticket = m_nextTicket++;
        m_queues[key].push_back(Slot{ticket, std::move(item), std::nullopt});
        return ticket;
    }

    // Records the decision for one item and answers the items now due, oldest first: every
    // decided item at the head of the key's queue whose decision was to deliver.
    QList<Item> settle(const QString& key, Ticket ticket, bool deliver)
    {
        QList<Item> due;
        const auto queue = m_queues.find(key);
        if (queue == m_queues.end())
            return due;
        for (Slot& slot : *queue) {
            if (slot.ticket == ticket) {
                slot.deliver = deliver;
                break;
            }
        }
        while (!queue->empty() && queue->front().deliver.has_value()) {
            if (*queue->front().deliver)
                due.append(std::move(queue->front().item));
            queue->pop_front();
        }
        if (queue->empty())
            m_queues.erase(queue);
        return due;
    }

    qsizetype pendingKeys() const { return m_queues.size(); }

private:
    struct Slot {
        Ticket ticket;
        Item item;
        std::optional<bool> deliver;
    };

    QHash<QString, std::deque<Slot>> m_queues;
    Ticket m_nextTicket = 1;
};

} // namespace kelu::backend
