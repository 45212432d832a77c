/*
 * Keeps undoable mutations in the order they were pushed: push trims the front, takeLast pops the
 * back and remove can take from anywhere.
 */
#include "sync/engine/UndoHistory.h"

namespace kelu::sync
{

bool UndoHistory::push(const Mutation& mutation)
{
    if (!mutation.inverse || mutation.undoes)
        return false;
    m_entries.append(mutation);
    if (m_entries.size() > kLimit)
        m_entries.remove(0, m_entries.size() - kLimit);
    return true;
}

bool UndoHistory::remove(const QString& clientId)
{
    // Searched from the newest end, so of two equal ids the newer goes.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries[i].clientId == clientId) {
            m_entries.remove(i);
            return true;
        }
    }
    return false;
}

std::optional<Mutation> UndoHistory::takeLast()
{
    if (m_entries.isEmpty())
        return std::nullopt;
    return m_entries.takeLast();
}

} // namespace kelu::sync
