#pragma once

// The view's single toast: the newest message replaces the previous one, and each goes away
// by itself after a while. A message about an action keeps that action's mutation so it can
// be undone from the toast; a message about an undo cannot be undone again.

#include "sync/domain/Mutation.h"
#include "core/Scheduler.h"

#include <QString>
#include <functional>
#include <optional>

namespace kelu::tasks
{

inline constexpr qint64 kToastMs = 8000;

class Toast
{
public:
    // `expired` is called when a message goes away by itself.
    Toast(core::Scheduler& scheduler, std::function<void()> expired);

    // Replaces the current message. `freshTaskId` names a task that counts as new while
    // this message lasts.
    void show(QString text, std::optional<sync::Mutation> mutation = std::nullopt, QString freshTaskId = {});
    void close();

    bool isVisible() const { return m_visible; }
    const QString& text() const { return m_text; }
    // Only a mutation that has an inverse and is no undo itself.
    bool canUndo() const;
    const std::optional<sync::Mutation>& mutation() const { return m_mutation; }
    const QString& freshTaskId() const { return m_freshTaskId; }

private:
    core::Scheduler& m_scheduler;
    std::function<void()> m_expired;
    bool m_visible = false;
    QString m_text;
    std::optional<sync::Mutation> m_mutation;
    QString m_freshTaskId;
    core::TimerHandle m_timer;
};

} // namespace kelu::tasks
