/*
 * Connects the title field and two date pickers to the tasks view model. Changes run both ways
 * between the title's chips and the composer: followChips() copies a chip's value into the
 * composer, and followComposer() removes a chip whose value no longer matches. Both act on a
 * difference alone, which is what ends the exchange. A view change or a new snapshot refreshes the
 * inputs' context and projects through feedInputs().
 */
#include "features/tasks/TasksViewInputs.h"

namespace kelu::tasks
{

using namespace Qt::StringLiterals;

TasksViewInputs::TasksViewInputs(TasksViewModel& view, TasksViewActions& actions, i18n::Translator& texts,
                                 QObject* parent)
    : QObject(parent), m_view(view), m_actions(actions)
{
    m_title.setTranslator(&texts);
    m_picker.setTranslator(&texts);
    m_picker.setTimeSection(true);
    m_picker.setShowQuickPicks(true);
    m_picker.setAllowNone(true);
    m_rowPicker.setTranslator(&texts);
    m_rowPicker.setTimeSection(true);
    m_rowPicker.setShowQuickPicks(true);
    const auto retitle = [this, &texts] {
        m_picker.setTitle(texts.translate(u"tasks.composer.dueDate"_s));
        m_rowPicker.setTitle(texts.translate(u"tasks.composer.dueDate"_s));
    };
    retitle();
    connect(&texts, &i18n::Translator::languageChanged, this, retitle);

    connect(&m_view, &TasksViewModel::changed, this, &TasksViewInputs::feedInputs);
    connect(&m_view, &TasksViewModel::changed, this, &TasksViewInputs::canSubmitChanged);
    connect(&m_title, &InlineTokenField::textChanged, this, &TasksViewInputs::canSubmitChanged);
    m_unsubscribe = m_actions.subscribe([this](const sync::SnapshotPtr&) { feedInputs(); });
    connect(m_view.composer(), &TasksViewComposer::changed, this, &TasksViewInputs::followComposer);
    connect(&m_title, &InlineTokenField::chipsChanged, this, &TasksViewInputs::followChips);
    connect(&m_picker, &DatePickerModel::committed, this, [this] {
        const sync::DueValue due = m_picker.value();
        // The setter takes 0 for no duration, so an absent one is passed as 0 and turned back into
        // none there.
        m_view.composer()->setDue(due.date, due.time, due.durationMin.value_or(0));
    });
    connect(&m_rowPicker, &DatePickerModel::committed, this, [this] {
        const sync::DueValue due = m_rowPicker.value();
        m_view.reschedule(m_rowTask, due.date, due.time, due.durationMin.value_or(0));
    });
    // Fills the inputs once at the start, without waiting for the first signal or notification.
    feedInputs();
}

TasksViewInputs::~TasksViewInputs()
{
    // The subscribed callback captures this object, so it must not outlive it.
    if (m_unsubscribe)
        m_unsubscribe();
}

void TasksViewInputs::feedInputs()
{
    const sync::SnapshotPtr snapshot = m_actions.getState();
    m_title.setContext(m_view.context());
    m_picker.setContext(m_view.context());
    m_rowPicker.setContext(m_view.context());
    m_title.setProjects(snapshot->projects, snapshot->clients);
}

void TasksViewInputs::followChips()
{
    TasksViewComposer& composer = *m_view.composer();
    // Setting the composer emits its changed(), which runs followComposer(); by then the values
    // match, so the chip stays.
    if (m_title.hasDateChip() && m_title.dateChipText() != composer.date())
        composer.setTokenDate(m_title.dateChipText());
    if (m_title.hasProjectChip() && m_title.projectId() != composer.projectId())
        composer.setProject(m_title.projectId());
}

void TasksViewInputs::followComposer()
{
    const TasksViewComposer& composer = *m_view.composer();
    // With the chip gone, followChips() has nothing to copy, so the composer keeps the value that
    // was chosen elsewhere.
    if (m_title.hasDateChip() && m_title.dateChipText() != composer.date())
        m_title.setDateChip({});
    if (m_title.hasProjectChip() && m_title.projectId() != composer.projectId())
        m_title.setProjectChip(std::nullopt);
}

void TasksViewInputs::openDatePicker()
{
    const TasksViewComposer& composer = *m_view.composer();
    m_picker.open(composer.date(), composer.time(), composer.durationMin());
}

bool TasksViewInputs::openRowPicker(const QString& taskId)
{
    for (const TaskRowsModel* rows : {m_view.rows(), m_view.doneRows()}) {
        for (const TaskRow& row : rows->rows()) {
            if (row.id != taskId)
                continue;
            // Remembered for the commit handler, which gets no task id from the picker. A task
            // that is not shown leaves the previous id in place.
            m_rowTask = taskId;
            m_rowPicker.setAllowNone(!row.repeats);
            m_rowPicker.open(row.dueDate, row.dueTime, row.durationMin);
            return true;
        }
    }
    return false;
}

bool TasksViewInputs::submit()
{
    // The title is cleared after a success only, so a refused or failed creation keeps what was
    // typed.
    if (!m_view.submitComposer(m_title.text()))
        return false;
    m_title.clear();
    return true;
}

} // namespace kelu::tasks
