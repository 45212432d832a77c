/*
 * Words the due button's label and turns an edited due into a patch for the task. The stored and
 * the edited due are both normalised before they are compared, so a mere difference in spelling
 * makes no patch.
 */
#include "features/tasks/DueButton.h"

#include "features/tasks/DueLabels.h"
#include "features/tasks/InputTexts.h"
#include "i18n/Translate.h"

namespace kelu::tasks
{

namespace
{

// Missing fields become empty strings, the form in which a due says "none".
sync::DueValue storedDue(const sync::Task& task)
{
    return sync::normalizeDue(
        sync::DueValue{task.dueDate.value_or(QString()), task.dueTime.value_or(QString()), task.durationMin});
}

} // namespace

QString dueButtonLabel(const QString& title, const sync::DueValue& due, i18n::Language language)
{
    const QString label = dueLabel(due, language);
    const i18n::TextTables& tables = i18n::TextTables::builtIn();
    if (label.isEmpty())
        return i18n::translate(tables, language, QStringLiteral("tasks.due.set"),
                               {{QStringLiteral("title"), title}});
    return i18n::translate(tables, language, QStringLiteral("tasks.due.change"),
                           {{QStringLiteral("title"), title}, {QStringLiteral("due"), label}});
}

bool dueButtonAllowsNone(const sync::Task& task)
{
    return !task.recurrenceRule;
}

DueCommit planDueCommit(const sync::Task& task, const sync::DueValue& edited)
{
    const sync::DueValue copy = sync::normalizeDue(edited);
    DueCommit commit;
    commit.patch = sync::duePatch(storedDue(task), copy);
    // Refuses only a real change: a repeating task already stored without a date gives an empty
    // patch and no refusal.
    if (!commit.patch.isEmpty() && !copy.hasDate() && task.recurrenceRule) {
        // Clears the whole patch, so no other field of a refused edit is saved.
        commit.patch = {};
        commit.refusal = kRepeatNeedsDate.toString();
    }
    return commit;
}

} // namespace kelu::tasks
