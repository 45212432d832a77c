/*
 * Holds one message with its optional mutation and fresh task id, plus the timer that ends it.
 * show() overwrites all of them and starts the timer anew; close() clears them without calling the
 * expiry callback.
 */
#include "features/tasks/Toast.h"

namespace kelu::tasks
{

Toast::Toast(core::Scheduler& scheduler, std::function<void()> expired)
    : m_scheduler(scheduler), m_expired(std::move(expired))
{
}

void Toast::show(QString text, std::optional<sync::Mutation> mutation, QString freshTaskId)
{
    m_visible = true;
    m_text = std::move(text);
    m_mutation = std::move(mutation);
    m_freshTaskId = std::move(freshTaskId);
    // Assigning the new handle cancels the previous message's timer.
    m_timer = m_scheduler.after(kToastMs, [this] {
        // Closing comes before the callback, so a message shown from within m_expired is not wiped
        // again.
        close();
        if (m_expired)
            m_expired();
    });
}

void Toast::close()
{
    m_visible = false;
    m_text.clear();
    m_mutation.reset();
    m_freshTaskId.clear();
    m_timer.reset();
}

bool Toast::canUndo() const
{
    return m_visible && m_mutation && m_mutation->inverse && !m_mutation->undoes;
}

} // namespace kelu::tasks
