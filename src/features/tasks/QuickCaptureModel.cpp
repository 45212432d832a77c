/*
 * Runs the capture panel's cycle: show empties the field and starts a measurement, fieldReady ends
 * it, and submit dispatches the new task and starts the hide timer. m_last holds the latest
 * creation, which decides what hint says. Editing the title drops that creation together with its
 * timer. Each change of the store's state feeds the field fresh projects and a fresh date context.
 */
#include "features/tasks/QuickCaptureModel.h"

#include "features/tasks/DueLabels.h"
#include "features/tasks/InputTexts.h"
#include "features/tasks/Logging.h"
#include "features/tasks/TaskContext.h"
#include "features/tasks/TaskCreation.h"
#include "i18n/Formatting.h"

#include <QJsonObject>

namespace kelu::tasks
{

using namespace Qt::StringLiterals;

QuickCaptureModel::QuickCaptureModel(TasksViewActions& actions, const core::Clock& clock,
                                     core::Scheduler& scheduler, i18n::Translator& texts, QObject* parent)
    : QObject(parent), m_actions(actions), m_clock(clock), m_scheduler(scheduler), m_texts(texts)
{
    m_title.setTranslator(&texts);
    connect(&texts, &i18n::Translator::languageChanged, this, &QuickCaptureModel::hintChanged);
    // Any change after a creation means the user goes on: the panel stays.
    connect(&m_title, &InlineTokenField::edited, this, [this] { setLastCreation(std::nullopt); });
    connect(&m_title, &InlineTokenField::textChanged, this, &QuickCaptureModel::canSubmitChanged);
    m_unsubscribe = m_actions.subscribe([this](const sync::SnapshotPtr&) { feedInputs(); });
    // Fills the field from the current state at once instead of waiting for the next change.
    feedInputs();
}

QuickCaptureModel::~QuickCaptureModel()
{
    // The subscribed callback captures this, so it has to be removed before the members go away.
    if (m_unsubscribe)
        m_unsubscribe();
}

void QuickCaptureModel::feedInputs()
{
    const sync::SnapshotPtr snapshot = m_actions.getState();
    // Without a profile there is no context to build, so the field keeps what it was last given.
    if (!snapshot->profile)
        return;
    m_title.setContext(makeTaskContext(*snapshot->profile, m_clock));
    m_title.setProjects(snapshot->projects, snapshot->clients);
    emit canSubmitChanged();
}

bool QuickCaptureModel::canSubmit() const
{
    return isTaskTitle(m_title.text()) && m_actions.getState()->profile.has_value();
}

QString QuickCaptureModel::hint() const
{
    if (!m_last)
        return m_texts.translate(u"capture.hint"_s);
    const sync::SnapshotPtr snapshot = m_actions.getState();
    const QDate today = snapshot->profile ? makeTaskContext(*snapshot->profile, m_clock).today : QDate();
    // A task due today is confirmed without a date. With no profile, today is an invalid date, so
    // a valid due date takes the longer text.
    if (m_last->due == today)
        return m_texts.translate(u"capture.created"_s, {{u"title"_s, m_last->title}});
    return m_texts.translate(
        u"capture.createdFor"_s,
        {{u"title"_s, m_last->title}, {u"due"_s, i18n::formatShortDate(m_texts.language(), m_last->due)}});
}

void QuickCaptureModel::setLastCreation(std::optional<Creation> creation)
{
    // Every edit comes through here; with no creation to forget, typing causes no needless hint
    // change.
    if (!creation && !m_last)
        return;
    m_last = std::move(creation);
    if (m_last)
        m_hide = m_scheduler.after(kHideAfterMs, [this] {
            // The handle is cleared before the signal, so whoever reacts to it finds no hide
            // pending.
            m_hide.reset();
            emit hideRequested();
        });
    else
        m_hide.reset();
    emit hintChanged();
}

void QuickCaptureModel::show(qint64 requestedAtMs)
{
    setLastCreation(std::nullopt);
    m_title.clear();
    feedInputs();
    m_requestedAtMs = requestedAtMs;
    // -1 marks the measurement as running until fieldReady replaces it.
    m_readyMs = -1;
    emit readyMsChanged();
}

void QuickCaptureModel::fieldReady()
{
    // Only the first report after a show counts, because the request time is used up below.
    if (!m_requestedAtMs)
        return;
    // A request at 1000 and a clock at 1042 give 42; a clock behind the request gives 0, not a
    // negative time.
    m_readyMs = std::max<double>(0, double(m_clock.nowMs() - *m_requestedAtMs));
    m_requestedAtMs.reset();
    qCInfo(lcTasks).noquote() << "Quick Capture: bereit nach" << m_readyMs << "ms";
    emit readyMsChanged();
}

bool QuickCaptureModel::submit()
{
    if (!canSubmit())
        return false;
    // Title, date and project are all read before the field is cleared, since clearing it would
    // lose them.
    const QString title = m_title.text().trimmed();
    const sync::SnapshotPtr snapshot = m_actions.getState();
    const QDate due =
        m_title.hasDateChip() ? m_title.dateChip() : makeTaskContext(*snapshot->profile, m_clock).today;
    NewTask task;
    task.title = title;
    task.due.date = dateText(due);
    task.projectId = m_title.projectId();
    const QJsonObject payload = taskCreatePayload(task, snapshot->tasks);
    std::optional<sync::Mutation> mutation;
    // An exception leaves the mutation empty and so ends like a refused dispatch: the answer is
    // false and the typed text stays for another try.
    try {
        mutation = m_actions.dispatch(u"task.create", payload);
    } catch (const std::exception& e) {
        qCDebug(lcTasks) << "Quick Capture nicht angelegt:" << e.what();
    }
    if (!mutation)
        return false;
    // Clearing the field reports an edit; the creation is remembered after it.
    m_title.clear();
    setLastCreation(Creation{title, due});
    return true;
}

} // namespace kelu::tasks
