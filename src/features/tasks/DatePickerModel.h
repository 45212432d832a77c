#pragma once

// The date picker without its drawing: title, "no date", quick picks, the month grid with its
// keyboard, the time section, and how the edited due leaves the picker. It edits a copy of a
// due: choosing a day, a quick pick or "no date" commits the copy at once; closing commits it
// too, except by Escape, which drops it.

#include "features/tasks/InputTexts.h"
#include "features/tasks/RowsModel.h"
#include "features/tasks/TaskContext.h"
#include "sync/domain/Due.h"

#include <QAbstractListModel>
#include <QDate>
#include <QObject>
#include <QStringList>
#include <QTime>
#include <QVariantList>

namespace kelu::tasks
{

// One cell of the month grid. Cells of the neighbouring months are empty.
struct DayCell {
    QDate date; // invalid for an empty cell
    bool today = false;
    bool selected = false;
    bool disabled = false;
    bool focused = false;
    QString accessibleName; // the long date

    enum Role {
        DayRole = Qt::UserRole + 1,
        DateRole,
        EmptyRole,
        TodayRole,
        SelectedRole,
        DisabledRole,
        FocusedRole,
        AccessibleNameRole
    };
    static QHash<int, QByteArray> roles();
    QVariant value(int role) const;
    friend bool operator==(const DayCell&, const DayCell&) = default;
};

class DatePickerModel : public QObject
{
    Q_OBJECT
    // Set by the owner before opening.
    Q_PROPERTY(kelu::i18n::Translator* translator READ translator WRITE setTranslator NOTIFY textsChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY optionsChanged)
    Q_PROPERTY(bool allowPast READ allowPast WRITE setAllowPast NOTIFY optionsChanged)
    Q_PROPERTY(bool allowNone READ allowNone WRITE setAllowNone NOTIFY optionsChanged)
    Q_PROPERTY(bool showQuickPicks READ showQuickPicks WRITE setShowQuickPicks NOTIFY optionsChanged)
    // The picker edits a full due (date, time, duration), not only a date.
    Q_PROPERTY(bool timeSection READ timeSection WRITE setTimeSection NOTIFY optionsChanged)

    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

    // The edited copy: "YYYY-MM-DD" / "HH:MM" / minutes, empty or 0 for none.
    Q_PROPERTY(QString date READ date NOTIFY valueChanged)
    Q_PROPERTY(QString time READ time NOTIFY valueChanged)
    Q_PROPERTY(int durationMin READ durationMin NOTIFY valueChanged)
    // "Kein Datum", shown when `allowNone`, pressed while there is no date.
    Q_PROPERTY(bool nonePressed READ nonePressed NOTIFY valueChanged)
    // Each: label, shortDate, date, pressed.
    Q_PROPERTY(QVariantList quickPicks READ quickPicks NOTIFY valueChanged)

    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY monthChanged)
    Q_PROPERTY(bool previousMonthEnabled READ previousMonthEnabled NOTIFY monthChanged)
    Q_PROPERTY(QAbstractListModel* days READ days CONSTANT)
    Q_PROPERTY(int weekCount READ weekCount NOTIFY monthChanged)
    Q_PROPERTY(QString focusedDate READ focusedDateText NOTIFY focusChanged)

    // Shown when `timeSection` and a date is set.
    Q_PROPERTY(bool timeSectionVisible READ timeSectionVisible NOTIFY valueChanged)
    Q_PROPERTY(bool hasTime READ hasTime NOTIFY valueChanged)
    // Each: label, minutes (0 for "Ohne Dauer"), pressed.
    Q_PROPERTY(QVariantList durationPills READ durationPills NOTIFY valueChanged)
    Q_PROPERTY(int timeStepMinutes READ timeStepMinutes CONSTANT)

    // Texts in the page's language.
    Q_PROPERTY(QString noneLabel READ noneLabel NOTIFY textsChanged)
    Q_PROPERTY(QString previousMonthLabel READ previousMonthLabel NOTIFY textsChanged)
    Q_PROPERTY(QString nextMonthLabel READ nextMonthLabel NOTIFY textsChanged)
    Q_PROPERTY(QStringList weekdayHeaders READ weekdayHeaders NOTIFY textsChanged)
    Q_PROPERTY(QString timeLabel READ timeLabel NOTIFY textsChanged)
    Q_PROPERTY(QString addTimeLabel READ addTimeLabel NOTIFY textsChanged)
    Q_PROPERTY(QString removeTimeLabel READ removeTimeLabel NOTIFY textsChanged)
    Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY textsChanged)

public:
    // The duration pills after "Ohne Dauer".
    static constexpr int kDurationsMin[] = {15, 30, 45, 60, 90, 120};
    static constexpr int kTimeStepMinutes = 5;

    explicit DatePickerModel(QObject* parent = nullptr);

    i18n::Translator* translator() const { return m_texts.translator(); }
    void setTranslator(i18n::Translator* translator);
    // Today and the wall time in the profile's zone; the picker never reads a clock.
    void setContext(const TaskContext& context);
    void setToday(QDate today, QTime nowInZone = {});

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    bool allowPast() const { return m_allowPast; }
    void setAllowPast(bool allow);
    bool allowNone() const { return m_allowNone; }
    void setAllowNone(bool allow);
    bool showQuickPicks() const { return m_showQuickPicks; }
    void setShowQuickPicks(bool show);
    bool timeSection() const { return m_timeSection; }
    void setTimeSection(bool on);

    bool isOpen() const { return m_open; }
    // Starts editing a copy of `value` (normalised); the focus starts on its date, or today.
    void open(const sync::DueValue& value);
    Q_INVOKABLE void open(const QString& date, const QString& time = {}, int durationMin = 0);

    sync::DueValue value() const { return m_value; }
    QString date() const { return m_value.date; }
    QString time() const { return m_value.time; }
    int durationMin() const { return m_value.durationMin.value_or(0); }
    bool nonePressed() const { return !m_value.hasDate(); }
    QVariantList quickPicks() const;

    QString monthTitle() const;
    bool previousMonthEnabled() const;
    QAbstractListModel* days() { return &m_days; }
    int weekCount() const { return int(m_days.rows().size() / 7); }
    QDate focusedDate() const { return m_focused; }
    QString focusedDateText() const { return tasks::dateText(m_focused); }

    bool timeSectionVisible() const { return m_timeSection && m_value.hasDate(); }
    bool hasTime() const { return !m_value.time.isEmpty(); }
    QVariantList durationPills() const;
    int timeStepMinutes() const { return kTimeStepMinutes; }

    QString noneLabel() const { return m_texts.text(QStringLiteral("date.noDate")); }
    QString previousMonthLabel() const { return m_texts.text(QStringLiteral("date.previousMonth")); }
    QString nextMonthLabel() const { return m_texts.text(QStringLiteral("date.nextMonth")); }
    QStringList weekdayHeaders() const;
    QString timeLabel() const { return m_texts.text(QStringLiteral("date.time")); }
    QString addTimeLabel() const { return m_texts.text(QStringLiteral("date.addTime")); }
    QString removeTimeLabel() const { return m_texts.text(QStringLiteral("date.removeTime")); }
    QString durationLabel() const { return m_texts.text(QStringLiteral("date.duration")); }

    // Choosing commits the copy and closes. A disabled or empty day is ignored, as is "no
    // date" where it is not offered.
    Q_INVOKABLE void pickDay(const QString& date);
    Q_INVOKABLE void pickQuick(int index);
    Q_INVOKABLE void pickNone();

    Q_INVOKABLE void showPreviousMonth();
    Q_INVOKABLE void showNextMonth();
    // The grid's focus follows a click or a pointer into a day.
    Q_INVOKABLE void focusDay(const QString& date);
    // Keys while the picker has focus: arrows, Home, End, Page Up and Down move the focused
    // day; Enter and Space choose it; Escape cancels. Answers whether the key was used (an
    // used Escape must not reach the panel, which would close).
    Q_INVOKABLE bool key(int key, int modifiers = 0);

    // The time section only changes the copy.
    Q_INVOKABLE void addTime();
    // "HH:MM"; an empty or unreadable input is ignored.
    Q_INVOKABLE void setTime(const QString& time);
    Q_INVOKABLE void removeTime();
    // 0 for no duration.
    Q_INVOKABLE void setDuration(int minutes);

    // Closing by any other way than Escape commits the copy.
    Q_INVOKABLE void close();
    Q_INVOKABLE void cancel();

signals:
    void optionsChanged();
    void openChanged();
    void valueChanged();
    void monthChanged();
    void focusChanged();
    void textsChanged();
    // The copy is final: read value(). Sent on a choice and on close().
    void committed();
    // Sent after committed() when a day, a quick pick or "no date" was chosen, so the owner
    // returns the focus where the user was typing.
    void picked();
    void cancelled();

private:
    void setValue(sync::DueValue value);
    void setFocused(QDate day);
    void choose(sync::DueValue value);
    void refreshDays();
    QDate focusStart() const;

    InputTexts m_texts;
    QString m_title;
    bool m_allowPast = false;
    bool m_allowNone = false;
    bool m_showQuickPicks = true;
    bool m_timeSection = false;
    bool m_open = false;
    sync::DueValue m_value;
    QDate m_today;
    QTime m_now;
    QDate m_focused; // always inside the shown month
    RowsModel<DayCell> m_days;
};

} // namespace kelu::tasks
