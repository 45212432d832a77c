#pragma once

// Quick capture: a title (with the `@` date and `/` project tokens) that becomes a task due
// today or on its token's date, a one-line confirmation, and the panel hiding itself 600 ms
// after a creation unless the user goes on typing. Each show starts afresh and measures how
// long the field took to be ready for typing.

#include "features/tasks/InlineTokenField.h"
#include "features/tasks/TasksViewActions.h"
#include "i18n/Translator.h"
#include "core/Clock.h"
#include "core/Scheduler.h"

#include <QObject>
#include <optional>

namespace kelu::tasks
{

class QuickCaptureModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(kelu::tasks::InlineTokenField* title READ title CONSTANT)
    // Whether "Anlegen" (and Enter) would create a task from the title as it stands.
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    // The live status line below the field: how it works, or what was just created.
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)
    // From the show's request to the field taking the keyboard, in milliseconds (-1 before).
    Q_PROPERTY(double readyMs READ readyMs NOTIFY readyMsChanged)

public:
    // The panel hides itself this long after a creation.
    static constexpr qint64 kHideAfterMs = 600;

    // Everything given must outlive the model.
    QuickCaptureModel(TasksViewActions& actions, const core::Clock& clock, core::Scheduler& scheduler,
                      i18n::Translator& texts, QObject* parent = nullptr);
    ~QuickCaptureModel() override;

    InlineTokenField* title() { return &m_title; }
    bool canSubmit() const;
    QString hint() const;
    double readyMs() const { return m_readyMs; }

    // The panel was shown for capturing, requested at this instant (ms since the epoch).
    void show(qint64 requestedAtMs);
    // The field has the keyboard.
    Q_INVOKABLE void fieldReady();
    // Enter or "Anlegen". Answers whether a task was created.
    Q_INVOKABLE bool submit();

signals:
    void canSubmitChanged();
    void hintChanged();
    void readyMsChanged();
    // 600 ms after a creation with nothing typed since.
    void hideRequested();

private:
    struct Creation {
        QString title;
        QDate due;
    };

    void feedInputs();
    void setLastCreation(std::optional<Creation> creation);

    TasksViewActions& m_actions;
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;
    i18n::Translator& m_texts;
    InlineTokenField m_title;
    std::optional<Creation> m_last;
    core::TimerHandle m_hide;
    std::optional<qint64> m_requestedAtMs;
    double m_readyMs = -1;
    std::function<void()> m_unsubscribe;
};

} // namespace kelu::tasks
