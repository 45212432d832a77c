#pragma once

// The tasks view's inputs beside its model. The composer's two inputs are kept in step with
// the composer's state: the title field, whose `@` and `/` chips set the composer's date and
// project, and the date pill's picker. A date or project chosen another way (the pills, a
// switch of list, a creation) takes the matching chip away, since the chip would no longer
// say what will be saved. And the picker behind a row's due label, which reschedules it.

#include "features/tasks/DatePickerModel.h"
#include "features/tasks/InlineTokenField.h"
#include "features/tasks/TasksViewActions.h"
#include "features/tasks/TasksViewModel.h"

#include <QObject>

namespace kelu::tasks
{

class TasksViewInputs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(kelu::tasks::InlineTokenField* title READ title CONSTANT)
    Q_PROPERTY(kelu::tasks::DatePickerModel* datePicker READ datePicker CONSTANT)
    Q_PROPERTY(kelu::tasks::DatePickerModel* rowPicker READ rowPicker CONSTANT)
    // Whether "Anlegen" (and Enter) would create a task from the title as it stands.
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)

public:
    // Everything given must outlive this object.
    TasksViewInputs(TasksViewModel& view, TasksViewActions& actions, i18n::Translator& texts,
                    QObject* parent = nullptr);
    ~TasksViewInputs() override;

    InlineTokenField* title() { return &m_title; }
    DatePickerModel* datePicker() { return &m_picker; }
    DatePickerModel* rowPicker() { return &m_rowPicker; }
    bool canSubmit() const { return m_view.canSubmitComposer(m_title.text()); }

    // Opens the date pill's picker on the composer's date, time and duration.
    Q_INVOKABLE void openDatePicker();
    // Enter or "Anlegen": creates the task; on success the title starts empty again.
    // Answers whether a task was created.
    Q_INVOKABLE bool submit();
    // Opens the row picker on a shown task's due; choosing reschedules the task. "No date"
    // is offered unless the task repeats. Answers whether the task is shown.
    Q_INVOKABLE bool openRowPicker(const QString& taskId);

signals:
    void canSubmitChanged();

private:
    void feedInputs();
    void followComposer();
    void followChips();

    TasksViewModel& m_view;
    TasksViewActions& m_actions;
    InlineTokenField m_title;
    DatePickerModel m_picker;
    DatePickerModel m_rowPicker;
    QString m_rowTask;
    std::function<void()> m_unsubscribe;
};

} // namespace kelu::tasks
