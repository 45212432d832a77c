#pragma once

// The bar at the top of the panel while one of the user's timers runs: the newest running
// entry's task, its clock (ticking each second), and the button that stops every running
// entry of the user.

#include "core/Clock.h"
#include "features/tasks/TasksViewActions.h"
#include "features/time/SecondTicker.h"
#include "i18n/Language.h"

#include <QObject>

namespace kelu::time
{

class RunningTimeBar : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    // The group's accessible name, the running text, the stop button's accessible name.
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString runningText READ runningText NOTIFY changed)
    Q_PROPERTY(QString stopLabel READ stopLabel NOTIFY changed)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)

public:
    RunningTimeBar(tasks::TasksViewActions& actions, const core::Clock& clock, core::Scheduler& scheduler,
                   QObject* parent = nullptr);
    ~RunningTimeBar() override;

    QString language() const { return i18n::languageCode(m_language); }
    void setLanguage(const QString& code);
    bool visible() const { return m_running.has_value(); }
    QString label() const;
    QString runningText() const;
    QString stopLabel() const;
    QString clockText() const { return m_clockText; }

    // Stops every running entry of the user, without a toast. Answers how many were stopped.
    Q_INVOKABLE int stopAll();

signals:
    void changed();
    void clockChanged();

private:
    void derive(const sync::SnapshotPtr& snapshot);
    void updateClock();
    QString title() const;

    tasks::TasksViewActions& m_actions;
    const core::Clock& m_clock;
    SecondTicker m_ticker;
    std::function<void()> m_unsubscribe;
    i18n::Language m_language = i18n::Language::German;
    sync::SnapshotPtr m_snapshot;
    std::optional<sync::TimeEntry> m_running;
    QString m_clockText;
};

} // namespace kelu::time
