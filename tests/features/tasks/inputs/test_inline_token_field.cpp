/*
 * Drives the inline token field the way a text input would, by reporting text, caret and keys, and
 * checks what it answers. Typing "@" or "/" at the start of a word opens a list of dates or
 * projects; a blank after an exact name, or a pick from the list, takes the token out of the text
 * and turns it into a chip. The Field fixture fixes language, clock and projects, so expected
 * dates and labels are constants. Signal spies check when the field has to correct the input,
 * report an edit, open the picker or ask for the focus back.
 */
#include "InputsTestSupport.h"
#include "features/tasks/InlineTokenField.h"
#include "features/tasks/rules/RulesTestSupport.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace kelu::tasks
{
namespace
{

using i18n::Language;

sync::Project project(const QString& id, const QString& name, const QString& color = "#8FA8FF",
                      std::optional<QString> clientId = {})
{
    sync::Project p;
    p.id = id;
    p.name = name;
    p.color = color;
    p.clientId = std::move(clientId);
    return p;
}

// A field as the composer has it: Monday 13 January 2025, 14:20 in Berlin, four projects
// of which two are named alike once normalised.
struct Field {
    explicit Field(Language language = Language::German) : translator(language)
    {
        field.setTranslator(&translator);
        // 13:20 UTC is 14:20 in Berlin in January. Expected dates below count from this day:
        // "@morgen" is the 14th and "@mo" the 20th.
        field.setContext(makeTaskContext("me", "Europe/Berlin", test::ms("2025-01-13T13:20:00Z")));
        sync::Client acme;
        acme.id = "c-acme";
        acme.name = "Acme";
        field.setProjects({project("p-kelu", "Kelu", "#ff0000"),
                           project("p-web", "Website", "#00ff00", "c-acme"), project("p-garden-1", "Garten"),
                           project("p-garden-2", QString::fromUtf8("GÄRTEN"))},
                          {acme});
    }

    // Typing as the input does it: each character at the cursor, then the input reports its
    // text and cursor, and shows whatever the model answers.
    void type(const QString& keys)
    {
        // Text and caret are read again for each character because the previous edit may have
        // replaced both: after the blank in "/kelu " the text is empty and the next character goes
        // in at 0.
        for (const QChar key : keys) {
            QString text = field.text();
            const int caret = field.caret();
            text.insert(caret, key);
            field.edit(text, caret + 1);
        }
    }

    QStringList column(int role) const
    {
        // The cast lets this const helper reach the model; the loop only reads from it.
        QAbstractListModel* model = const_cast<InlineTokenField&>(field).suggestions();
        QStringList values;
        for (int i = 0; i < model->rowCount(); ++i)
            values << model->data(model->index(i), role).toString();
        return values;
    }
    QStringList labels() const { return column(SuggestionRow::LabelRole); }

    // Declared before the field, which is given its address: members are destroyed in reverse
    // order, so the translator outlives the field.
    i18n::Translator translator;
    InlineTokenField field;
};

TEST(InlineTokenField, WhitespaceAfterAnExactTokenMakesItsChip)
{
    struct Case {
        const char* typed;
        Language language;
        const char* text;
        int caret;
        // The same 3 May comes from "@3.5 " in German, day first, and from "@5/3 " in English,
        // month first.
        QDate date;
        QString projectId;
    };
    const Case cases[] = {
        // The token and the typed space leave; the project is named once after normalisation.
        {"/kelu ", Language::German, "", 0, {}, "p-kelu"},
        {"Plan /KELU ", Language::German, "Plan ", 5, {}, "p-kelu"},
        // Two active projects normalise to "garten": nothing resolves, the space is typed.
        {"/garten ", Language::German, "/garten ", 8, {}, {}},
        {"/kel ", Language::German, "/kel ", 5, {}, {}},
        {"@morgen ", Language::German, "", 0, {2025, 1, 14}, {}},
        // On a Monday "mo" is first a weekday word of next Monday ("morgen" only starts with it).
        {"Milch @mo ", Language::German, "Milch ", 6, {2025, 1, 20}, {}},
        {"@3.5 ", Language::German, "", 0, {2025, 5, 3}, {}},
        {"@mor ", Language::German, "@mor ", 5, {}, {}},
        {"@tomorrow ", Language::German, "@tomorrow ", 10, {}, {}},
        {"@tomorrow ", Language::English, "", 0, {2025, 1, 14}, {}},
        {"@5/3 ", Language::English, "", 0, {2025, 5, 3}, {}},
        // A lone trigger names nothing.
        {"@ ", Language::German, "@ ", 2, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Field f(c.language);
        f.type(QString::fromUtf8(c.typed));
        EXPECT_EQ(f.field.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(f.field.caret(), c.caret);
        // Rows without a chip expect a null date or an empty id, so a row also checks that its
        // token did not set the other kind of chip.
        EXPECT_EQ(f.field.dateChip(), c.date);
        EXPECT_EQ(f.field.projectId(), c.projectId);
    }
}

TEST(InlineTokenField, WhitespaceIsOnlyTypedInsideOrAfterADismissedToken)
{
    const struct {
        const char* name;
        // Runs with "@morgen" in the field and the caret behind it at 7, one blank short of
        // becoming a chip.
        std::function<void(Field&)> afterTheToken;
        const char* text;
    } cases[] = {
        {"dismissed",
         [](Field& f) {
             EXPECT_TRUE(f.field.key(Qt::Key_Escape));
             f.type(" ");
         },
         "@morgen "},
        {"inside the token",
         [](Field& f) {
             // Caret 3 lies between "@mo" and "rgen". "mo" alone would name a Monday, but the
             // token goes on behind the caret, so the blank just splits the word.
             f.field.moveCaret(3);
             f.type(" ");
         },
         "@mo rgen"},
        {"pasted with more", [](Field& f) { f.field.edit("@morgen x", 9); }, "@morgen x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Field f;
        f.type("@morgen");
        c.afterTheToken(f);
        EXPECT_EQ(f.field.text(), c.text);
        EXPECT_FALSE(f.field.hasDateChip());
    }
}

TEST(InlineTokenField, SuggestionsFollowTheTokenAtTheCaret)
{
    Field f;
    f.type("Milch @mo");
    EXPECT_TRUE(f.field.suggestionsOpen());
    EXPECT_EQ(f.field.tokenKind(), "date");
    EXPECT_EQ(f.field.tokenQuery(), "mo");
    EXPECT_EQ(f.field.listLabel(), QString::fromUtf8("Fälligkeit"));
    EXPECT_EQ(f.labels(), (QStringList{"Morgen", "Montag", QString::fromUtf8("Datum wählen …")}));
    // Asked on Monday the 13th, "Montag" is the Monday after, the 20th. The picker entry stands
    // for no date yet, so its second text is empty.
    EXPECT_EQ(f.column(SuggestionRow::SecondaryRole), (QStringList{"Di., 14. Jan.", "Mo., 20. Jan.", ""}));
    EXPECT_EQ(f.column(SuggestionRow::KindRole), (QStringList{"date", "date", "pickDate"}));
    EXPECT_EQ(f.field.activeIndex(), 0);

    f.field.moveCaret(8); // "Milch @m|o": the query runs to the caret
    EXPECT_EQ(f.field.tokenQuery(), "m");
    f.field.moveCaret(6); // before the trigger
    EXPECT_FALSE(f.field.suggestionsOpen());
    EXPECT_EQ(f.field.tokenKind(), "");
    EXPECT_EQ(f.field.suggestions()->rowCount(), 0);

    f.field.edit("Plan /we", 8);
    EXPECT_EQ(f.field.listLabel(), "Projekt");
    EXPECT_EQ(f.labels(), QStringList{"Website"});
    // For a project the second text is its client, found through the project's clientId "c-acme".
    EXPECT_EQ(f.column(SuggestionRow::SecondaryRole), QStringList{"Acme"});
    EXPECT_EQ(f.column(SuggestionRow::ColorRole), QStringList{"#00ff00"});
}

TEST(InlineTokenField, NoMatchIsOneDisabledEntryThatEnterDoesNotPick)
{
    Field f;
    f.type("/zzz");
    EXPECT_TRUE(f.field.suggestionsOpen());
    EXPECT_EQ(f.labels(), QStringList{"Keine Treffer"});
    EXPECT_EQ(f.column(SuggestionRow::EnabledRole), QStringList{"false"});
    // With no enabled entry there is nothing to activate, hence -1 and not 0.
    EXPECT_EQ(f.field.activeIndex(), -1);

    // Hovering must not activate a disabled entry either, or Enter would then pick it.
    f.field.hoverEntry(0);
    EXPECT_EQ(f.field.activeIndex(), -1);
    // The open list still takes the keys, so Enter does not submit the composer under it.
    EXPECT_TRUE(f.field.key(Qt::Key_Down));
    EXPECT_TRUE(f.field.key(Qt::Key_Return));
    EXPECT_EQ(f.field.text(), "/zzz");
    EXPECT_FALSE(f.field.hasProjectChip());
}

TEST(InlineTokenField, ArrowsStopAtTheEnds)
{
    Field f;
    f.type("@");
    ASSERT_EQ(f.field.suggestions()->rowCount(), 10); // nine date words and the picker
    EXPECT_TRUE(f.field.key(Qt::Key_Up));
    EXPECT_EQ(f.field.activeIndex(), 0);
    // Twelve presses are three more than the way from 0 to 9 needs. The surplus ones are still
    // taken by the list but leave the index at the end.
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(f.field.key(Qt::Key_Down));
    EXPECT_EQ(f.field.activeIndex(), 9);
    EXPECT_TRUE(f.field.key(Qt::Key_Up));
    EXPECT_EQ(f.field.activeIndex(), 8);
    // The rows' active flag has to agree with activeIndex, and the row left behind must lose it.
    EXPECT_EQ(f.column(SuggestionRow::ActiveRole).indexOf("true"), 8);
    EXPECT_EQ(f.column(SuggestionRow::ActiveRole).count("true"), 1);

    // Without an open list the arrows and Enter are the input's.
    Field plain;
    plain.type("Milch");
    EXPECT_FALSE(plain.field.key(Qt::Key_Down));
    EXPECT_FALSE(plain.field.key(Qt::Key_Return));
}

TEST(InlineTokenField, PickingRemovesTheTokenAndSetsTheChip)
{
    Field f;
    QSignalSpy replaced(&f.field, &InlineTokenField::inputReplaced);
    // Caret 9 is right behind "@mo", which spans 6 to 9. The list starts on "Morgen", so one Down
    // reaches "Montag". The pick removes the token and one of the blanks around it: 16 characters
    // become 12, with the caret at 6.
    f.field.edit("Milch @mo kaufen", 9);
    EXPECT_TRUE(f.field.key(Qt::Key_Down)); // "Montag"
    EXPECT_TRUE(f.field.key(Qt::Key_Enter));
    EXPECT_EQ(f.field.dateChip(), QDate(2025, 1, 20));
    EXPECT_EQ(f.field.text(), "Milch kaufen");
    EXPECT_EQ(f.field.caret(), 6);
    EXPECT_FALSE(f.field.suggestionsOpen());
    // The plain edit raised no signal, as the input already showed that text; the pick changed it
    // behind the input's back and has to send text and caret.
    ASSERT_EQ(replaced.count(), 1);
    EXPECT_EQ(replaced[0], (QVariantList{"Milch kaufen", 6}));

    // A click picks a project; a later pick replaces the chip.
    f.field.edit("Milch /we kaufen", 9);
    f.field.pickEntry(0);
    EXPECT_EQ(f.field.projectId(), "p-web");
    EXPECT_EQ(f.field.projectName(), "Website");
    EXPECT_EQ(f.field.projectColor(), "#00ff00");
    EXPECT_EQ(f.field.text(), "Milch kaufen");
    // Typed at caret 6 this gives "Milch /kekaufen". The query is still "ke", since it ends at the
    // caret and not at the end of the token.
    f.type("/ke");
    f.field.pickEntry(0);
    EXPECT_EQ(f.field.projectId(), "p-kelu");
}

TEST(InlineTokenField, EscapeAndTabDismissUntilTheCaretLeavesTheToken)
{
    Field f;
    f.type("@mo");
    EXPECT_TRUE(f.field.key(Qt::Key_Escape));
    EXPECT_FALSE(f.field.suggestionsOpen());
    // Closed: the next Escape belongs to the panel.
    EXPECT_FALSE(f.field.key(Qt::Key_Escape));
    // The dismissal belongs to the token and not to its text: "@mor" is the same token grown by a
    // letter, so the list stays shut.
    f.type("r");
    EXPECT_FALSE(f.field.suggestionsOpen());
    // Position 0 is before the trigger and so outside the token, which forgets the dismissal; 4 is
    // the end of "@mor", inside it again.
    f.field.moveCaret(0);
    f.field.moveCaret(4);
    EXPECT_TRUE(f.field.suggestionsOpen());

    // Straight from one token into another: the other one opens.
    f.field.edit("@mor /ke", 8);
    EXPECT_TRUE(f.field.key(Qt::Key_Escape));
    f.field.moveCaret(3);
    EXPECT_TRUE(f.field.suggestionsOpen());
    EXPECT_EQ(f.field.tokenQuery(), "mo");

    // Tab closes the list and still moves the focus on.
    EXPECT_FALSE(f.field.key(Qt::Key_Tab));
    EXPECT_FALSE(f.field.suggestionsOpen());
    // Emptying the text leaves the dismissed token. The new "@" starts at 0 just as the old one
    // did, yet must open its list.
    f.field.edit("", 0);
    f.type("@");
    EXPECT_TRUE(f.field.suggestionsOpen());
}

TEST(InlineTokenField, BackspaceAtTheStartRemovesTheProjectChipThenTheDate)
{
    Field f;
    // Each blank behind an exact token leaves with it, so "/kelu" starts at 0 again and "Milch" is
    // what remains, with the caret at its end.
    f.type("@morgen /kelu Milch");
    ASSERT_TRUE(f.field.hasDateChip());
    ASSERT_TRUE(f.field.hasProjectChip());
    EXPECT_EQ(f.field.text(), "Milch");

    // Elsewhere, or with a selection, Backspace edits the text.
    EXPECT_FALSE(f.field.key(Qt::Key_Backspace));
    f.field.moveCaret(0);
    // The caret is at 0, where Backspace would take a chip; the selection flag alone prevents it,
    // as the same key without it removes the project chip below.
    EXPECT_FALSE(f.field.key(Qt::Key_Backspace, 0, true));
    EXPECT_TRUE(f.field.hasProjectChip());

    EXPECT_TRUE(f.field.key(Qt::Key_Backspace));
    EXPECT_FALSE(f.field.hasProjectChip());
    EXPECT_TRUE(f.field.hasDateChip());
    EXPECT_TRUE(f.field.key(Qt::Key_Backspace));
    EXPECT_FALSE(f.field.hasDateChip());
    // With both chips gone the key is handed back to the input even at the start.
    EXPECT_FALSE(f.field.key(Qt::Key_Backspace));
    EXPECT_EQ(f.field.text(), "Milch");
}

TEST(InlineTokenField, PickDateEntryOpensThePickerAndItsDateBecomesTheChip)
{
    Field f;
    QSignalSpy requested(&f.field, &InlineTokenField::pickDateRequested);
    QSignalSpy focus(&f.field, &InlineTokenField::focusInputRequested);
    f.type("Milch @");
    // The picker entry comes last whatever the date words above it, so its row is taken from the
    // count.
    f.field.pickEntry(f.field.suggestions()->rowCount() - 1);
    EXPECT_EQ(requested.count(), 1);
    // The token goes when the picker opens, not when a day is picked; until then there is no chip.
    EXPECT_EQ(f.field.text(), "Milch ");
    EXPECT_EQ(f.field.caret(), 6);
    EXPECT_FALSE(f.field.hasDateChip());

    DatePickerModel* picker = f.field.picker();
    EXPECT_TRUE(picker->isOpen());
    EXPECT_EQ(picker->title(), QString::fromUtf8("Fällig am"));
    EXPECT_FALSE(picker->allowNone());
    EXPECT_FALSE(picker->timeSectionVisible());
    picker->pickDay("2025-02-03");
    EXPECT_EQ(f.field.dateChip(), QDate(2025, 2, 3));
    // Once the day is picked, the field asks for the focus to return to the input.
    EXPECT_EQ(focus.count(), 1);

    // Opened again from a chip, the picker starts on it; Escape leaves the chip alone.
    f.type("@");
    f.field.pickEntry(f.field.suggestions()->rowCount() - 1);
    EXPECT_EQ(picker->date(), "2025-02-03");
    // Moves away from the chip's day first; otherwise an Escape that took over the picker's day
    // would go unnoticed.
    EXPECT_TRUE(picker->key(Qt::Key_Right));
    EXPECT_TRUE(picker->key(Qt::Key_Escape));
    EXPECT_EQ(f.field.dateChip(), QDate(2025, 2, 3));
}

TEST(InlineTokenField, TextsInBothLanguages)
{
    struct Case {
        Language language;
        const char* dateList;
        const char* projectList;
        const char* pickDate;
        const char* noMatch;
        const char* removeDate;
        const char* removeProject;
    };
    const Case cases[] = {
        {Language::German, "Fälligkeit", "Projekt", "Datum wählen …", "Keine Treffer",
         "Datum Di., 14. Jan. entfernen", "Projekt Kelu entfernen"},
        {Language::English, "Due date", "Project", "Pick a date …", "No matches", "Remove date Tue, Jan 14",
         "Remove project Kelu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.language));
        Field f(c.language);
        f.type("/kelu ");
        f.field.setDateChip(QDate(2025, 1, 14));
        EXPECT_EQ(f.field.removeDateLabel(), QString::fromUtf8(c.removeDate));
        EXPECT_EQ(f.field.removeProjectLabel(), QString::fromUtf8(c.removeProject));
        // "xyz" fits no date word, but the date list still offers the picker, so the "no matches"
        // text shows up for projects only.
        f.type("@xyz");
        EXPECT_EQ(f.field.listLabel(), QString::fromUtf8(c.dateList));
        EXPECT_EQ(f.labels(), QStringList{QString::fromUtf8(c.pickDate)});
        f.field.edit("/xyz", 4);
        EXPECT_EQ(f.field.listLabel(), QString::fromUtf8(c.projectList));
        EXPECT_EQ(f.labels(), QStringList{QString::fromUtf8(c.noMatch)});
    }

    // A language switch while the list is open relabels it.
    Field f;
    f.type("@xyz");
    // No edit follows, so the switch itself has to refresh the open list.
    f.translator.setLanguage(Language::English);
    EXPECT_EQ(f.labels(), QStringList{"Pick a date …"});
}

TEST(InlineTokenField, EditedReportsChangesButNotCaretMoves)
{
    Field f;
    QSignalSpy edited(&f.field, &InlineTokenField::edited);
    f.type("ab");
    // One report for each character typed.
    EXPECT_EQ(edited.count(), 2);
    f.field.moveCaret(0);
    f.field.edit("ab", 1); // the same text: a caret move
    EXPECT_EQ(edited.count(), 2);
    f.field.setDateChip(QDate(2025, 1, 14)); // set by the owner, not the user
    EXPECT_EQ(edited.count(), 2);
    // Unlike setting the chip, removing it counts as an edit by the user.
    f.field.removeDateChip();
    EXPECT_EQ(edited.count(), 3);
}

TEST(InlineTokenField, TitleIsCutAtFiveHundredCharacters)
{
    Field f;
    QSignalSpy replaced(&f.field, &InlineTokenField::inputReplaced);
    // The input still shows 600 characters after this edit, so the field must send back the cut
    // text, with the caret pulled in from 600 to 500.
    f.field.edit(QString(600, u'a'), 600);
    EXPECT_EQ(f.field.text().size(), 500);
    EXPECT_EQ(f.field.caret(), 500);
    EXPECT_EQ(replaced.count(), 1);
}

TEST(InlineTokenField, ChipFollowsItsProjectThroughANewSnapshot)
{
    Field f;
    f.type("/kelu ");
    // Same id, new name and colour: the chip has to look its project up again by id, not keep what
    // it read when it was made.
    f.field.setProjects({project("p-kelu", "Kelu Widget", "#123456")}, {});
    EXPECT_EQ(f.field.projectName(), "Kelu Widget");
    EXPECT_EQ(f.field.projectColor(), "#123456");
}

} // namespace
} // namespace kelu::tasks
