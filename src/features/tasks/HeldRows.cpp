/*
 * Keeps rows by task id for a short time, each entry owning the timer that ends it. A repeated
 * hold replaces the entry, an expiry removes it before telling the owner, and explicit removals
 * call nothing back.
 */
#include "features/tasks/HeldRows.h"

namespace kelu::tasks
{

HeldRows::HeldRows(core::Scheduler& scheduler, std::function<void()> released)
    : m_scheduler(scheduler), m_released(std::move(released))
{
}

void HeldRows::hold(const QString& taskId, qsizetype formerIndex)
{
    auto held = std::make_shared<Held>();
    held->formerIndex = formerIndex;
    held->timer = m_scheduler.after(kHeldRowMs, [this, taskId, raw = held.get()] {
        // A newer hold of the same task owns its own timer; this one only ends its own.
        const auto found = m_entries.constFind(taskId);
        if (found == m_entries.constEnd() || found->get() != raw)
            return;
        m_entries.erase(found);
        if (m_released)
            m_released();
    });
    m_entries.insert(taskId, std::move(held));
}

bool HeldRows::release(const QStringList& taskIds)
{
    bool any = false;
    // The removal stands before the `||` so it runs for each id; the other way round, the first
    // hit would skip the rest.
    for (const QString& id : taskIds)
        any = m_entries.remove(id) > 0 || any;
    return any;
}

void HeldRows::clear()
{
    m_entries.clear();
}

QList<HeldRows::Entry> HeldRows::entries() const
{
    QList<Entry> out;
    out.reserve(m_entries.size());
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        out.append({it.key(), it.value()->formerIndex});
    // The hash has no order of its own, so equal indexes are settled by task id.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        return a.formerIndex != b.formerIndex ? a.formerIndex < b.formerIndex : a.taskId < b.taskId;
    });
    return out;
}

} // namespace kelu::tasks
