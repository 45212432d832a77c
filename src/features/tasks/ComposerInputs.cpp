/*
 * Keeps the title field, the date picker and the view's composer in step. Context and projects
 * flow into the inputs through feedInputs, on view changes and on new snapshots. Chips recognised
 * in the title are written to the composer by followChips, and followComposer removes a chip once
 * the composer holds another value.
 */
#include "features/tasks/ComposerInputs.h"

namespace kelu::tasks
{

using namespace Qt::StringLiterals;

ComposerInputs::ComposerInputs(TasksViewModel& view, TasksViewActions& actions, i18n::Translator& texts,
                               QObject* parent)
    : QObject(parent), m_view(view), m_actions(actions)
{
    m_title.setTranslator(&texts);
    m_picker.setTranslator(&texts);
    m_picker.setTimeSection(true);
    m_picker.setShowQuickPicks(true);
    m_picker.setAllowNone(true);
    const auto retitle = [this, &texts] { m_picker.setTitle(texts.translate(u"tasks.composer.dueDate"_s)); };
    retitle();
    connect(&texts, &i18n::Translator::languageChanged, this, retitle);

    connect(&m_view, &TasksViewModel::changed, this, &ComposerInputs::feedInputs);
    // This subscription is not a Qt connection and captures this, so the destructor has to end it.
    m_unsubscribe = m_actions.subscribe([this](const sync::SnapshotPtr&) { feedInputs(); });
    connect(m_view.composer(), &TasksViewComposer::changed, this, &ComposerInputs::followComposer);
    connect(&m_title, &InlineTokenField::chipsChanged, this, &ComposerInputs::followChips);
    connect(&m_picker, &DatePickerModel::committed, this, [this] {
        const sync::DueValue due = m_picker.value();
        // A due value without a duration is passed on as 0 minutes.
        m_view.composer()->setDue(due.date, due.time, due.durationMin.value_or(0));
    });
    feedInputs();
}

ComposerInputs::~ComposerInputs()
{
    if (m_unsubscribe)
        m_unsubscribe();
}

void ComposerInputs::feedInputs()
{
    const sync::SnapshotPtr snapshot = m_actions.getState();
    m_title.setContext(m_view.context());
    m_picker.setContext(m_view.context());
    m_title.setProjects(snapshot->projects, snapshot->clients);
}

void ComposerInputs::followChips()
{
    TasksViewComposer& composer = *m_view.composer();
    // Only a present chip that differs is written. Equal values are skipped, which keeps the two
    // follow methods from triggering each other endlessly.
    if (m_title.hasDateChip() && m_title.dateChipText() != composer.date())
        composer.setTokenDate(m_title.dateChipText());
    if (m_title.hasProjectChip() && m_title.projectId() != composer.projectId())
        composer.setProject(m_title.projectId());
}

void ComposerInputs::followComposer()
{
    const TasksViewComposer& composer = *m_view.composer();
    // The composer's value wins here: if the date was picked elsewhere, the chip no longer matches
    // and is cleared, not updated.
    if (m_title.hasDateChip() && m_title.dateChipText() != composer.date())
        m_title.setDateChip({});
    if (m_title.hasProjectChip() && m_title.projectId() != composer.projectId())
        m_title.setProjectChip(std::nullopt);
}

void ComposerInputs::openDatePicker()
{
    const TasksViewComposer& composer = *m_view.composer();
    m_picker.open(composer.date(), composer.time(), composer.durationMin());
}

bool ComposerInputs::submit()
{
    // A refused submission leaves the typed title in place; only an accepted one clears the field.
    if (!m_view.submitComposer(m_title.text()))
        return false;
    m_title.clear();
    return true;
}

} // namespace kelu::tasks
