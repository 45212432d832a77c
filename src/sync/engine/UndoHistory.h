#pragma once

#include "sync/domain/Mutation.h"

#include <QList>
#include <optional>

namespace kelu::sync
{

// The mutations that can still be undone, newest last, at most 20.
class UndoHistory
{
public:
    static constexpr qsizetype kLimit = 20;

    // Keeps the mutation only when it has an inverse and is not itself an undo (there is
    // no redo); drops the oldest entries beyond the limit. Answers whether it was kept.
    bool push(const Mutation& mutation);
    // Removes the entry with this client id; answers whether there was one.
    bool remove(const QString& clientId);
    // Removes and answers the newest entry.
    std::optional<Mutation> takeLast();
    void clear() { m_entries.clear(); }

    const QList<Mutation>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    QList<Mutation> m_entries;
};

} // namespace kelu::sync
