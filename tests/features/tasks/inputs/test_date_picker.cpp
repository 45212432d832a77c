/*
 * Drives the date picker's model without a user interface, at a fixed moment. open() loads a due
 * value into a working copy, on which the day, time and duration calls act; picking a day, Return
 * or close() commits it, and Escape drops it. Focus is separate from choice: keys and month
 * buttons move the focused day and the shown month while the chosen date stays. Signal spies count
 * how each session ended.
 */
#include "features/tasks/DatePickerModel.h"
#include "features/tasks/rules/RulesTestSupport.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace kelu::tasks
{
namespace
{

using i18n::Language;

// Monday 13 January 2025, 14:20 in Berlin.
struct Picker {
    // Translator and context are set before a test calls open(), because opening without a usable
    // date falls back to the context's today. In January Berlin is one hour ahead of UTC, so
    // 13:20Z is 14:20 there.
    explicit Picker(Language language = Language::German) : translator(language)
    {
        picker.setTranslator(&translator);
        picker.setContext(makeTaskContext("me", "Europe/Berlin", test::ms("2025-01-13T13:20:00Z")));
    }

    // The grid's cells by date, for the days of the shown month.
    DayCell cell(const QString& date) const
    {
        // days() is not const and returns the general model type, hence both casts. The static
        // cast is unchecked and holds only as long as days() hands out a RowsModel of DayCell.
        const auto& rows =
            static_cast<const RowsModel<DayCell>*>(const_cast<DatePickerModel&>(picker).days())->rows();
        for (const DayCell& c : rows)
            if (dateText(c.date) == date)
                return c;
        // ASSERT macros cannot be used in a function that returns a value, so a missing day is
        // recorded as a failure and the caller goes on with an empty cell.
        ADD_FAILURE() << "no cell " << date.toStdString();
        return {};
    }

    // Reads one field of each duration pill as text, so that labels, minutes and pressed states
    // can all be compared as string lists; a bool becomes "true" or "false".
    QStringList pills(const char* field) const
    {
        QStringList values;
        for (const QVariant& pill : picker.durationPills())
            values << pill.toMap().value(QString::fromLatin1(field)).toString();
        return values;
    }

    // Declared before the picker, which is given its address: members are destroyed in reverse
    // order, so the translator outlives the picker.
    i18n::Translator translator;
    DatePickerModel picker;
};

// The week count is the empty cells before the 1st plus the days of the month, in rows of seven.
// January 2025 starts on a Wednesday: 2 + 31 = 33 cells, 5 weeks. March starts on a Saturday: 5 +
// 31 = 36, so 6.
TEST(DatePicker, OpensOnTheValueOrToday)
{
    struct Case {
        const char* value;
        Language language;
        const char* focused;
        const char* monthTitle;
        bool previousEnabled;
        int weeks;
    };
    const Case cases[] = {
        {"", Language::German, "2025-01-13", "Januar 2025", false, 5},
        {"", Language::English, "2025-01-13", "January 2025", false, 5},
        {"2025-03-10", Language::German, "2025-03-10", "März 2025", true, 6},
        // An overdue value is shown where it is, though the month before is closed.
        {"2024-12-24", Language::German, "2024-12-24", "Dezember 2024", false, 6},
        {"2025-02-30", Language::German, "2025-01-13", "Januar 2025", false, 5}, // no such day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Picker p(c.language);
        p.picker.open(QString::fromLatin1(c.value));
        EXPECT_TRUE(p.picker.isOpen());
        EXPECT_EQ(p.picker.focusedDateText(), c.focused);
        EXPECT_EQ(p.picker.monthTitle(), QString::fromUtf8(c.monthTitle));
        EXPECT_EQ(p.picker.previousMonthEnabled(), c.previousEnabled);
        EXPECT_EQ(p.picker.weekCount(), c.weeks);
    }
}

TEST(DatePicker, CellsMarkTodayTheChoiceAndThePast)
{
    Picker p;
    // A value other than today keeps the marks apart: the 13th is today but not selected, the 20th
    // is selected and focused.
    p.picker.open("2025-01-20");
    const DayCell yesterday = p.cell("2025-01-12");
    EXPECT_TRUE(yesterday.disabled);
    const DayCell today = p.cell("2025-01-13");
    EXPECT_TRUE(today.today);
    EXPECT_FALSE(today.disabled);
    EXPECT_FALSE(today.selected);
    const DayCell chosen = p.cell("2025-01-20");
    EXPECT_TRUE(chosen.selected);
    EXPECT_TRUE(chosen.focused);
    EXPECT_EQ(chosen.accessibleName, "Montag, 20. Januar");
    // January 2025 starts on a Wednesday: two empty cells first.
    QAbstractListModel* days = p.picker.days();
    EXPECT_TRUE(days->data(days->index(1), DayCell::EmptyRole).toBool());
    EXPECT_EQ(days->data(days->index(2), DayCell::DayRole).toInt(), 1);
    EXPECT_EQ(p.picker.weekdayHeaders().first(), "Mo.");

    p.picker.pickDay("2025-01-12"); // disabled: nothing happens
    EXPECT_TRUE(p.picker.isOpen());
    EXPECT_EQ(p.picker.date(), "2025-01-20");

    // Takes effect on the open picker: the past day becomes selectable and the month before opens
    // up, without another call of open().
    p.picker.setAllowPast(true);
    EXPECT_FALSE(p.cell("2025-01-12").disabled);
    EXPECT_TRUE(p.picker.previousMonthEnabled());
    p.picker.pickDay("2025-01-12");
    EXPECT_EQ(p.picker.date(), "2025-01-12");
}

TEST(DatePicker, KeyboardMovesTheFocusAndTheMonthFollows)
{
    Picker p;
    p.picker.open(QString());
    // Created after open(), so only month changes caused by the keys are counted.
    QSignalSpy months(&p.picker, &DatePickerModel::monthChanged);
    struct Step {
        int key;
        const char* focused;
        const char* monthTitle;
    };
    // Each step starts from the focus left by the one before, so the order matters. Page keys keep
    // the day of the month, Home and End go to Monday and Sunday of the focused week, and the
    // arrows up and down move seven days.
    const Step steps[] = {
        {Qt::Key_PageDown, "2025-02-13", "Februar 2025"}, {Qt::Key_End, "2025-02-16", "Februar 2025"},
        {Qt::Key_PageUp, "2025-01-16", "Januar 2025"},    {Qt::Key_Home, "2025-01-13", "Januar 2025"},
        {Qt::Key_Left, "2025-01-13", "Januar 2025"}, // yesterday is past: stays on today
        {Qt::Key_Down, "2025-01-20", "Januar 2025"},      {Qt::Key_Down, "2025-01-27", "Januar 2025"},
        {Qt::Key_Down, "2025-02-03", "Februar 2025"},     {Qt::Key_Up, "2025-01-27", "Januar 2025"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.focused);
        // The key counts as handled even when the focus cannot move, as with Left on today.
        EXPECT_TRUE(p.picker.key(s.key));
        EXPECT_EQ(p.picker.focusedDateText(), s.focused);
        EXPECT_EQ(p.picker.monthTitle(), QString::fromUtf8(s.monthTitle));
        EXPECT_TRUE(p.cell(s.focused).focused);
    }
    // PageDown, PageUp, the Down from 27 January to 3 February and the Up back again; moves within
    // a month do not signal.
    EXPECT_EQ(months.count(), 4);
    // A key the picker does not use is reported as unhandled.
    EXPECT_FALSE(p.picker.key(Qt::Key_A));

    QSignalSpy committed(&p.picker, &DatePickerModel::committed);
    // Return chooses the focused day, which until now was only browsed, and closes the picker.
    EXPECT_TRUE(p.picker.key(Qt::Key_Return));
    EXPECT_EQ(p.picker.date(), "2025-01-27");
    EXPECT_EQ(committed.count(), 1);
    EXPECT_FALSE(p.picker.isOpen());
    EXPECT_FALSE(p.picker.key(Qt::Key_Down)); // closed
}

TEST(DatePicker, MonthButtons)
{
    Picker p;
    p.picker.open("2025-02-05");
    EXPECT_TRUE(p.picker.previousMonthEnabled());
    p.picker.showPreviousMonth(); // 5 January is past: today
    EXPECT_EQ(p.picker.focusedDateText(), "2025-01-13");
    EXPECT_FALSE(p.picker.previousMonthEnabled());
    // With the button disabled the call itself does nothing either.
    p.picker.showPreviousMonth();
    EXPECT_EQ(p.picker.focusedDateText(), "2025-01-13");
    // The day is carried over from the focus, now the 13th; the 5th on which the picker was opened
    // is not remembered.
    p.picker.showNextMonth();
    EXPECT_EQ(p.picker.focusedDateText(), "2025-02-13");
    EXPECT_EQ(p.picker.date(), "2025-02-05"); // browsing chooses nothing
}

// One picker goes through several sessions and the spies keep counting, so each expected number
// includes the commits before it. Every open() starts again from the values passed in, whatever
// the last session left.
TEST(DatePicker, ChoosingOrClosingCommitsAndEscapeDropsTheCopy)
{
    Picker p;
    QSignalSpy committed(&p.picker, &DatePickerModel::committed);
    QSignalSpy picked(&p.picker, &DatePickerModel::picked);
    QSignalSpy cancelled(&p.picker, &DatePickerModel::cancelled);

    // A day keeps time and duration.
    p.picker.open("2025-01-20", "10:00", 30);
    p.picker.pickDay("2025-01-22");
    EXPECT_EQ(p.picker.value(), (sync::DueValue{"2025-01-22", "10:00", 30}));
    EXPECT_EQ(committed.count(), 1);
    // picked accompanies the choice of a day; a commit by closing leaves its count at 1.
    EXPECT_EQ(picked.count(), 1);
    EXPECT_FALSE(p.picker.isOpen());

    // Closing commits the edited copy, once.
    p.picker.open("2025-01-20", "10:00", 30);
    p.picker.setDuration(60);
    p.picker.close();
    // The picker is already closed, so this second call must not commit again.
    p.picker.close();
    EXPECT_EQ(committed.count(), 2);
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(p.picker.durationMin(), 60);

    p.picker.open("2025-01-20", "10:00", 30);
    p.picker.setTime("11:00");
    EXPECT_TRUE(p.picker.key(Qt::Key_Escape));
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(committed.count(), 2);
    EXPECT_FALSE(p.picker.key(Qt::Key_Escape)); // closed: the panel's Escape

    // "No date" only where offered; it clears time and duration.
    p.picker.open("2025-01-20", "10:00", 30);
    // Not offered yet: the call is ignored and the picker stays open with its value.
    p.picker.pickNone();
    EXPECT_TRUE(p.picker.isOpen());
    p.picker.setAllowNone(true);
    EXPECT_FALSE(p.picker.nonePressed());
    p.picker.pickNone();
    EXPECT_EQ(p.picker.value(), sync::DueValue{});
    EXPECT_TRUE(p.picker.nonePressed());
    EXPECT_EQ(committed.count(), 3);
}

// A quick pick is pressed when its date equals the chosen one, here Friday the 17th. Choosing
// another changes the date alone, so 08:30 is kept.
TEST(DatePicker, QuickPicksShowTheirDatesAndChoose)
{
    Picker p;
    p.picker.open("2025-01-17", "08:30");
    QStringList labels, dates, pressed;
    for (const QVariant& pick : p.picker.quickPicks()) {
        const QVariantMap m = pick.toMap();
        labels << m["label"].toString();
        dates << m["date"].toString();
        pressed << m["pressed"].toString();
    }
    EXPECT_EQ(labels, (QStringList{"Heute", "Morgen", "Freitag", QString::fromUtf8("Nächste Woche")}));
    EXPECT_EQ(dates, (QStringList{"2025-01-13", "2025-01-14", "2025-01-17", "2025-01-20"}));
    EXPECT_EQ(pressed, (QStringList{"false", "false", "true", "false"}));

    // The index counts from zero in the order of the list: 3 is next week.
    p.picker.pickQuick(3);
    EXPECT_EQ(p.picker.value(), (sync::DueValue{"2025-01-20", "08:30", std::nullopt}));
}

// The section needs both the setting and a date: it is off by default, and opening without a date
// hides it again although the setting stays on.
TEST(DatePicker, TimeSection)
{
    Picker p;
    p.picker.open("2025-01-13");
    EXPECT_FALSE(p.picker.timeSectionVisible()); // a date-only picker
    p.picker.setTimeSection(true);
    EXPECT_TRUE(p.picker.timeSectionVisible());
    EXPECT_FALSE(p.picker.hasTime());

    // Today at 14:20 the next full hour; no duration yet.
    p.picker.addTime();
    EXPECT_EQ(p.picker.time(), "15:00");
    // The first pill stands for no duration and is pressed while the duration is 0.
    EXPECT_EQ(p.pills("pressed"),
              (QStringList{"true", "false", "false", "false", "false", "false", "false"}));

    p.picker.setDuration(30);
    EXPECT_EQ(p.pills("pressed"),
              (QStringList{"false", "false", "true", "false", "false", "false", "false"}));
    // Empty or impossible text leaves the time as it was; clearing it takes removeTime().
    p.picker.setTime("");
    p.picker.setTime("25:00");
    EXPECT_EQ(p.picker.time(), "15:00");
    p.picker.setTime("16:45");
    EXPECT_EQ(p.picker.value(), (sync::DueValue{"2025-01-13", "16:45", 30}));

    // The duration goes with the time, since it cannot stand without one.
    p.picker.removeTime();
    EXPECT_EQ(p.picker.value(), (sync::DueValue{"2025-01-13", {}, std::nullopt}));
    p.picker.setDuration(30); // a duration needs a time
    EXPECT_EQ(p.picker.durationMin(), 0);

    // Tomorrow is not tied to the current hour, so the suggestion is 09:00 instead of 15:00.
    p.picker.open("2025-01-14");
    p.picker.addTime();
    EXPECT_EQ(p.picker.time(), "09:00");

    p.picker.open(QString());
    EXPECT_FALSE(p.picker.timeSectionVisible());
}

// The pills are there before open() is called, and their wording follows the translator's
// language. The label without a duration belongs to the value 0.
TEST(DatePicker, DurationPillTexts)
{
    Picker german;
    EXPECT_EQ(german.pills("label"),
              (QStringList{"Ohne Dauer", "15 Min.", "30 Min.", "45 Min.", "60 Min.", "90 Min.", "120 Min."}));
    EXPECT_EQ(german.pills("minutes"), (QStringList{"0", "15", "30", "45", "60", "90", "120"}));
    Picker english(Language::English);
    EXPECT_EQ(english.pills("label"),
              (QStringList{"No duration", "15 min", "30 min", "45 min", "60 min", "90 min", "120 min"}));
    EXPECT_EQ(english.picker.weekdayHeaders().first(), "Mon");
}

} // namespace
} // namespace kelu::tasks
