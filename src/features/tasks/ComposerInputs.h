#pragma once

// The composer's two inputs and the composer's state kept in step: the title field, whose
// `@` and `/` chips set the composer's date and project, and the date pill's picker. A date
// or project chosen another way (the pills, a switch of list, a creation) takes the
// matching chip away, since the chip would no longer say what will be saved.

#include "features/tasks/DatePickerModel.h"
#include "features/tasks/InlineTokenField.h"
#include "features/tasks/TasksViewActions.h"
#include "features/tasks/TasksViewModel.h"

#include <QObject>

namespace kelu::tasks
{

class ComposerInputs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(kelu::tasks::InlineTokenField* title READ title CONSTANT)
    Q_PROPERTY(kelu::tasks::DatePickerModel* datePicker READ datePicker CONSTANT)

public:
    // Everything given must outlive this object.
    ComposerInputs(TasksViewModel& view, TasksViewActions& actions, i18n::Translator& texts,
                   QObject* parent = nullptr);
    ~ComposerInputs() override;

    InlineTokenField* title() { return &m_title; }
    DatePickerModel* datePicker() { return &m_picker; }

    // Opens the date pill's picker on the composer's date, time and duration.
    Q_INVOKABLE void openDatePicker();
    // Enter or "Anlegen": creates the task; on success the title starts empty again.
    // Answers whether a task was created.
    Q_INVOKABLE bool submit();

private:
    void feedInputs();
    void followComposer();
    void followChips();

    TasksViewModel& m_view;
    TasksViewActions& m_actions;
    InlineTokenField m_title;
    DatePickerModel m_picker;
    std::function<void()> m_unsubscribe;
};

} // namespace kelu::tasks
