#pragma once

#include "sync/domain/Records.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <optional>

namespace kelu::sync
{

// A task's due as the interface edits it. An empty text means "none". After
// normalizeDue() a time only exists with a date and a duration only with a time.
struct DueValue {
    QString date; // "YYYY-MM-DD"
    QString time; // "HH:MM"
    std::optional<int> durationMin;

    bool hasDate() const { return !date.isEmpty(); }
    friend bool operator==(const DueValue&, const DueValue&) = default;
};

inline constexpr int kMinDurationMin = limits::kDurationMinMin;
inline constexpr int kMaxDurationMin = limits::kDurationMinMax;

// Whether the text has the stored date form: four-digit year, two-digit month and day,
// ASCII digits. Only the form: "2025-02-30" passes, as it does in action payloads.
bool isDueDateText(QStringView text);

// The calendar date of a date text, or an invalid QDate when the text fails the form or
// names no existing day.
QDate parseDueDate(QStringView text);

// "YYYY-MM-DD", or an empty text for an invalid date or one whose year has no four-digit form.
QString dueDateText(QDate date);

// "HH:MM" for a time of day "HH:MM" or "HH:MM:SS" (the backend may append seconds), else empty.
QString normalizeDueTime(QStringView text);

// The due fields as they may arrive from a row or a payload, of any JSON type. A date that
// is not a date text clears everything; a malformed time clears time and duration; the
// duration survives only as a whole number from 5 to 1440.
DueValue normalizeDue(const QJsonValue& date, const QJsonValue& time, const QJsonValue& durationMin);
DueValue normalizeDue(const DueValue& due);

// The normalised due of a task row (`due_date`, `due_time`, `duration_min`).
DueValue dueOfTask(const QJsonObject& task);

// The `task.update` patch that turns the stored due into the edited one: each of `due_date`,
// `due_time`, `duration_min` whose normalised value differs, null for none. Empty when
// nothing changes.
QJsonObject duePatch(const DueValue& stored, const DueValue& edited);

} // namespace kelu::sync
