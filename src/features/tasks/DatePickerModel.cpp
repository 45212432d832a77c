/*
 * Holds a normalised copy of a due together with the focused day and today, and derives the month
 * grid, the quick picks and the duration pills from them. Edits of an open copy pass through
 * setValue() and moves of the grid through setFocused(). Both rebuild the day rows before they
 * signal, so a handler reads a grid that is already current. Choosing runs from pickQuick() or the
 * Enter key to pickDay(), then choose(), which stores the copy, closes and sends committed() and
 * picked(). Without a focused day the grid is empty, so today must be given before a due without a
 * date can show a month.
 */
#include "features/tasks/DatePickerModel.h"

#include "features/tasks/DueLabels.h"
#include "features/tasks/MonthGrid.h"
#include "features/tasks/QuickPicks.h"
#include "i18n/Formatting.h"

#include <QDateTime>
#include <QLocale>

namespace kelu::tasks
{

QHash<int, QByteArray> DayCell::roles()
{
    return {{DayRole, "day"},           {DateRole, "date"},
            {EmptyRole, "empty"},       {TodayRole, "isToday"},
            {SelectedRole, "selected"}, {DisabledRole, "disabled"},
            {FocusedRole, "focused"},   {AccessibleNameRole, "accessibleName"}};
}

QVariant DayCell::value(int role) const
{
    switch (role) {
    case DayRole:
        return date.isValid() ? date.day() : 0;
    case DateRole:
        return tasks::dateText(date);
    case EmptyRole:
        return !date.isValid();
    case TodayRole:
        return today;
    case SelectedRole:
        return selected;
    case DisabledRole:
        return disabled;
    case FocusedRole:
        return focused;
    case AccessibleNameRole:
        return accessibleName;
    }
    return {};
}

DatePickerModel::DatePickerModel(QObject* parent) : QObject(parent), m_days(this) {}

void DatePickerModel::setTranslator(i18n::Translator* translator)
{
    m_texts.setTranslator(translator, this, [this] {
        // The cells store their accessible names already formatted, so a grid left as it is would
        // keep the old language.
        refreshDays();
        emit textsChanged();
        emit valueChanged(); // the labels of quick picks and durations
        // monthTitle is announced by monthChanged, so textsChanged alone would leave the old month
        // name on display.
        emit monthChanged();
    });
}

void DatePickerModel::setContext(const TaskContext& context)
{
    setToday(context.today, QDateTime::fromMSecsSinceEpoch(context.nowMs, context.zone).time());
}

void DatePickerModel::setToday(QDate today, QTime nowInZone)
{
    // Stored before the early return, so the time that addTime() suggests moves on during the day.
    // No property shows it, hence no signal.
    m_now = nowInZone;
    if (today == m_today)
        return;
    m_today = today;
    // A focus that is already set stays where it is when the day changes. Only a picker opened
    // without a date before today was known gets its focus here.
    if (!m_focused.isValid())
        m_focused = focusStart();
    refreshDays();
    emit valueChanged();
    emit monthChanged();
}

void DatePickerModel::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit optionsChanged();
}

void DatePickerModel::setAllowPast(bool allow)
{
    if (allow == m_allowPast)
        return;
    m_allowPast = allow;
    refreshDays();
    emit optionsChanged();
    // previousMonthEnabled depends on this option and is announced by monthChanged.
    emit monthChanged();
}

void DatePickerModel::setAllowNone(bool allow)
{
    if (allow == m_allowNone)
        return;
    m_allowNone = allow;
    emit optionsChanged();
}

void DatePickerModel::setShowQuickPicks(bool show)
{
    if (show == m_showQuickPicks)
        return;
    m_showQuickPicks = show;
    emit optionsChanged();
}

void DatePickerModel::setTimeSection(bool on)
{
    if (on == m_timeSection)
        return;
    m_timeSection = on;
    emit optionsChanged();
    // timeSectionVisible combines this option with the date and is announced by valueChanged.
    emit valueChanged();
}

// A date that does not parse falls back to today. The answer is invalid when today is not known
// either.
QDate DatePickerModel::focusStart() const
{
    const QDate date = sync::parseDueDate(m_value.date);
    return date.isValid() ? date : m_today;
}

void DatePickerModel::open(const sync::DueValue& value)
{
    m_value = sync::normalizeDue(value);
    m_focused = QDate(); // so that the month is announced as changed
    setFocused(focusStart());
    // setFocused() returns early when there is no day to focus; this call then empties the grid of
    // an earlier opening.
    refreshDays();
    emit valueChanged();
    // Opening an open picker replaces the copy and sends no second openChanged().
    if (!m_open) {
        m_open = true;
        emit openChanged();
    }
}

void DatePickerModel::open(const QString& date, const QString& time, int durationMin)
{
    // durationMin() reports a missing duration as 0, so 0 has to come back as none and not as a
    // duration of zero minutes.
    open(sync::DueValue{date, time, durationMin > 0 ? std::optional(durationMin) : std::nullopt});
}

QVariantList DatePickerModel::quickPicks() const
{
    QVariantList list;
    if (!m_today.isValid())
        return list;
    for (const QuickPick& pick : tasks::quickPicks(m_today, m_texts.language())) {
        const QString date = tasks::dateText(pick.date);
        list.append(QVariantMap{{QStringLiteral("label"), pick.label},
                                {QStringLiteral("shortDate"), pick.shortDate},
                                {QStringLiteral("date"), date},
                                {QStringLiteral("pressed"), date == m_value.date}});
    }
    return list;
}

QString DatePickerModel::monthTitle() const
{
    if (!m_focused.isValid())
        return {};
    const QLocale& locale = i18n::localeOf(m_texts.language());
    return locale.standaloneMonthName(m_focused.month(), QLocale::LongFormat) + u' ' +
           QString::number(m_focused.year());
}

bool DatePickerModel::previousMonthEnabled() const
{
    // Compares the first days of both months, so the day itself does not count. With today 15
    // March, a focus on 2 April allows going back (1 April is after 1 March), while 28 March does
    // not.
    return m_focused.isValid() && (m_allowPast || firstOfMonth(m_focused) > firstOfMonth(m_today));
}

QVariantList DatePickerModel::durationPills() const
{
    // The 0 entry is pressed when the optional is empty, and setDuration(0) empties it again. A
    // duration outside the list, such as 25, presses no pill.
    QVariantList pills{QVariantMap{{QStringLiteral("label"), m_texts.text(QStringLiteral("date.noDuration"))},
                                   {QStringLiteral("minutes"), 0},
                                   {QStringLiteral("pressed"), !m_value.durationMin}}};
    for (const int minutes : kDurationsMin)
        pills.append(
            QVariantMap{{QStringLiteral("label"), m_texts.text(QStringLiteral("date.durationMinutes"),
                                                               {{QStringLiteral("count"), minutes}})},
                        {QStringLiteral("minutes"), minutes},
                        {QStringLiteral("pressed"), m_value.durationMin == minutes}});
    return pills;
}

QStringList DatePickerModel::weekdayHeaders() const
{
    const QLocale& locale = i18n::localeOf(m_texts.language());
    QStringList headers;
    // Monday comes first whatever first day of the week the locale prefers.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        headers.append(locale.dayName(day, QLocale::ShortFormat));
    return headers;
}

void DatePickerModel::pickDay(const QString& date)
{
    const QDate day = sync::parseDueDate(date);
    // The check for an open picker also ignores a second click that arrives after the first has
    // closed it, so one choice is committed once.
    if (!m_open || !day.isValid() || isDayDisabled(day, m_today, m_allowPast))
        return;
    sync::DueValue value = m_value;
    value.date = tasks::dateText(day);
    choose(value);
}

void DatePickerModel::pickQuick(int index)
{
    const QVariantList picks = quickPicks();
    if (index < 0 || index >= picks.size())
        return;
    // Going through pickDay() applies the same checks for an open picker and a disabled day to
    // quick picks.
    pickDay(picks[index].toMap().value(QStringLiteral("date")).toString());
}

void DatePickerModel::pickNone()
{
    // The empty value drops the time and the duration along with the date.
    if (m_open && m_allowNone)
        choose({});
}

// The copy is stored before any signal, so a handler of committed() reads the final value.
// Choosing the day already set sends no valueChanged(), but still closes and commits.
void DatePickerModel::choose(sync::DueValue value)
{
    setValue(std::move(value));
    m_open = false;
    emit openChanged();
    emit committed();
    emit picked();
}

void DatePickerModel::showPreviousMonth()
{
    if (previousMonthEnabled())
        setFocused(movedDay(m_focused, DayMove::PreviousMonth, m_today, m_allowPast));
}

void DatePickerModel::showNextMonth()
{
    if (m_focused.isValid())
        setFocused(movedDay(m_focused, DayMove::NextMonth, m_today, m_allowPast));
}

void DatePickerModel::focusDay(const QString& date)
{
    const QDate day = sync::parseDueDate(date);
    if (day.isValid())
        setFocused(day);
}

bool DatePickerModel::key(int key, int /*modifiers*/)
{
    if (!m_open)
        return false;
    // Handled before the focus check, so Escape also closes a picker that has no focused day.
    if (key == Qt::Key_Escape) {
        cancel();
        return true;
    }
    if (!m_focused.isValid())
        return false;
    DayMove move;
    switch (key) {
    case Qt::Key_Left:
        move = DayMove::Left;
        break;
    case Qt::Key_Right:
        move = DayMove::Right;
        break;
    case Qt::Key_Up:
        move = DayMove::Up;
        break;
    case Qt::Key_Down:
        move = DayMove::Down;
        break;
    case Qt::Key_Home:
        move = DayMove::WeekStart;
        break;
    case Qt::Key_End:
        move = DayMove::WeekEnd;
        break;
    case Qt::Key_PageUp:
        move = DayMove::PreviousMonth;
        break;
    case Qt::Key_PageDown:
        move = DayMove::NextMonth;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The key counts as used even if pickDay() refuses a disabled day.
        pickDay(tasks::dateText(m_focused));
        return true;
    default:
        return false;
    }
    setFocused(movedDay(m_focused, move, m_today, m_allowPast));
    return true;
}

void DatePickerModel::addTime()
{
    if (!m_value.hasDate())
        return;
    sync::DueValue value = m_value;
    // Uses the wall time last given by setToday(), not a clock. For today at 14:20 this suggests
    // 15:00, for another day 09:00.
    value.time = suggestedTime(sync::parseDueDate(value.date), m_today, m_now);
    value.durationMin.reset();
    setValue(std::move(value));
}

void DatePickerModel::setTime(const QString& time)
{
    const QString normal = sync::normalizeDueTime(time);
    if (normal.isEmpty())
        return;
    sync::DueValue value = m_value;
    value.time = normal;
    setValue(std::move(value));
}

void DatePickerModel::removeTime()
{
    // The duration goes with the time; only the date stays.
    setValue({m_value.date, {}, std::nullopt});
}

void DatePickerModel::setDuration(int minutes)
{
    sync::DueValue value = m_value;
    value.durationMin = minutes > 0 ? std::optional(minutes) : std::nullopt;
    setValue(std::move(value));
}

// Does nothing once a choice has closed the picker, so the copy is not committed twice. Unlike
// choose(), it sends no picked().
void DatePickerModel::close()
{
    if (!m_open)
        return;
    m_open = false;
    emit openChanged();
    emit committed();
}

// The copy keeps its edits here. They are dropped in that committed() is not sent and the next
// open() replaces them.
void DatePickerModel::cancel()
{
    if (!m_open)
        return;
    m_open = false;
    emit openChanged();
    emit cancelled();
}

void DatePickerModel::setValue(sync::DueValue value)
{
    // Normalised before the comparison, so another spelling of the same due signals nothing.
    value = sync::normalizeDue(value);
    if (value == m_value)
        return;
    m_value = std::move(value);
    refreshDays();
    emit valueChanged();
}

void DatePickerModel::setFocused(QDate day)
{
    if (day == m_focused)
        return;
    // Must be worked out before m_focused changes. Moving from 31 January to 1 February announces
    // a new month, from 5 to 6 January only a new focus.
    const bool monthMoves = !m_focused.isValid() || firstOfMonth(day) != firstOfMonth(m_focused);
    m_focused = day;
    refreshDays();
    emit focusChanged();
    if (monthMoves)
        emit monthChanged();
}

// Rebuilds the whole grid, since today, the value, the focus, the language and allowPast each
// change flags or names in the cells. weekCount is counted from these rows, so this has to run
// before monthChanged().
void DatePickerModel::refreshDays()
{
    QList<DayCell> cells;
    if (m_focused.isValid()) {
        const Language language = m_texts.language();
        for (const QDate& day : monthGridDays(m_focused)) {
            if (!day.isValid()) {
                cells.append(DayCell{});
                continue;
            }
            // The values follow the field order of DayCell; two swapped flags would still compile.
            cells.append({day, day == m_today, tasks::dateText(day) == m_value.date,
                          isDayDisabled(day, m_today, m_allowPast), day == m_focused,
                          i18n::formatLongDate(language, day)});
        }
    }
    m_days.setRows(std::move(cells));
}

} // namespace kelu::tasks
