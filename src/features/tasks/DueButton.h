#pragma once

#include "i18n/Language.h"
#include "sync/domain/Due.h"
#include "sync/domain/Records.h"

#include <QJsonObject>
#include <QString>

namespace kelu::tasks
{

// The due button of a task row and of the task detail: its accessible label and what
// committing its picker's copy of the due amounts to.

// "Fälligkeit von „{{title}}“ ändern: {{due}}" with the due label, or "Datum für „{{title}}“
// wählen" when the due has no date.
QString dueButtonLabel(const QString& title, const sync::DueValue& due, i18n::Language language);

// A repeating task keeps its date: its picker offers no "Kein Datum".
bool dueButtonAllowsNone(const sync::Task& task);

// Why a commit of a repeating task without a date is refused. The user never sees it (the
// picker does not offer the choice); it names the refusal for the log.
inline constexpr QStringView kRepeatNeedsDate = u"Wiederkehrende Tasks brauchen ein Datum";

struct DueCommit {
    QJsonObject patch; // for `task.update`; empty: dispatch nothing
    QString refusal;   // set when the edit was refused
};

// Compares the normalised copy with the task's normalised stored due: the fields that differ
// make the patch. An unchanged due dispatches nothing; a copy without a date for a task with
// a repeat rule is refused.
DueCommit planDueCommit(const sync::Task& task, const sync::DueValue& edited);

} // namespace kelu::tasks
