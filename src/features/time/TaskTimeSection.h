#pragma once

// The time section of the task detail: start or stop the task's timer, the running clock, and
// the user's total and today's time on the task (ticking each second while it runs). The
// toasts of starting and stopping go to the tasks view.

#include "core/Clock.h"
#include "features/tasks/TasksViewActions.h"
#include "features/time/SecondTicker.h"
#include "features/time/TimeRules.h"
#include "i18n/Language.h"

#include <QObject>

namespace kelu::time
{

class TaskTimeSection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    // The button: "Zeit erfassen" or "Stoppen", and its accessible name.
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
    Q_PROPERTY(QString clockText READ clockText NOTIFY tick)
    Q_PROPERTY(QString totalText READ totalText NOTIFY tick)
    Q_PROPERTY(QString todayText READ todayText NOTIFY tick)

public:
    // Where the toasts go: the text and the mutation an undo would take back.
    using ToastSink = std::function<void(QString, std::optional<sync::Mutation>)>;

    TaskTimeSection(tasks::TasksViewActions& actions, const core::Clock& clock, core::Scheduler& scheduler,
                    QObject* parent = nullptr);
    ~TaskTimeSection() override;

    void setToastSink(ToastSink sink) { m_toast = std::move(sink); }

    QString language() const { return i18n::languageCode(m_language); }
    void setLanguage(const QString& code);
    QString taskId() const { return m_taskId; }
    // The task shown ("" when the detail is closed).
    void setTaskId(const QString& taskId);
    bool running() const { return m_running.has_value(); }
    QString buttonText() const;
    QString buttonLabel() const;
    QString clockText() const;
    QString totalText() const;
    QString todayText() const;

    // Each answers whether something was dispatched.
    Q_INVOKABLE bool start();
    Q_INVOKABLE bool stop();
    Q_INVOKABLE bool toggle() { return running() ? stop() : start(); }

signals:
    void changed();
    void tick();

private:
    void derive(const sync::SnapshotPtr& snapshot);
    QString title() const;
    // The user's time on the shown task now; nothing without a task or profile.
    std::optional<TaskTime> timeNow() const;
    QString text(const QString& key, const QVariantMap& values = {}) const;

    tasks::TasksViewActions& m_actions;
    const core::Clock& m_clock;
    SecondTicker m_ticker;
    std::function<void()> m_unsubscribe;
    ToastSink m_toast;
    i18n::Language m_language = i18n::Language::German;
    sync::SnapshotPtr m_snapshot;
    QString m_taskId;
    std::optional<sync::TimeEntry> m_running;
};

} // namespace kelu::time
