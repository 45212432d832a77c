/*
 * Checks the functions beneath the token field on plain values, without a field or an input.
 * activeToken finds the token around a caret, removeToken cuts it out and says where the caret
 * goes, and the suggestion helpers build the date list and step through its enabled entries. The
 * removal test feeds the token found by the first function into the second, so both must agree on
 * what start and end mean.
 */
#include "InputsTestSupport.h"
#include "features/tasks/InlineTokens.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace kelu::tasks
{
namespace
{

TEST(InlineTokens, TokenAtTheCaret)
{
    struct Case {
        const char* text;
        // Counts gaps between characters, from 0 to the text's length; 4 in "@mo" is out of range
        // and finds no token.
        qsizetype caret;
        // Holds kind, start, end and query, with the end one past the last character: "@morgen"
        // behind "Milch " is 6 to 13. Caret 13 still touches the token, 14 does not.
        std::optional<InlineToken> expected;
    };
    const Case cases[] = {
        {"@mo", 3, InlineToken{TokenKind::Date, 0, 3, "mo"}},
        // Right after the trigger the query is empty; before it there is no token.
        {"@mo", 1, InlineToken{TokenKind::Date, 0, 3, ""}},
        {"@mo", 0, std::nullopt},
        // The token runs to the next blank, the query only to the caret.
        {"Milch @morgen kaufen", 9, InlineToken{TokenKind::Date, 6, 13, "mo"}},
        {"Milch @morgen kaufen", 13, InlineToken{TokenKind::Date, 6, 13, "morgen"}},
        {"Milch @morgen kaufen", 14, std::nullopt},
        {"Milch @morgen kaufen", 6, std::nullopt},
        {"x /web", 6, InlineToken{TokenKind::Project, 2, 6, "web"}},
        {"x\t/web", 6, InlineToken{TokenKind::Project, 2, 6, "web"}},
        // A trigger inside a word starts nothing.
        {"a/b", 3, std::nullopt},
        {"mail@home", 9, std::nullopt},
        {"@", 1, InlineToken{TokenKind::Date, 0, 1, ""}},
        {"@mo", 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " @" << c.caret);
        EXPECT_EQ(activeToken(QString::fromUtf8(c.text), c.caret), c.expected);
    }
}

TEST(InlineTokens, RemovingATokenLeavesOneBlank)
{
    struct Case {
        const char* text;
        const char* expected;
        qsizetype caret;
    };
    // The blank behind the token goes with it, so in the first row 6 to 14 is cut. With nothing
    // behind the token, as in "Milch @morgen", the blank before it stays. Two blanks on either
    // side leave three.
    const Case cases[] = {
        {"Milch @morgen kaufen", "Milch kaufen", 6},
        {"@morgen Milch", "Milch", 0},
        {"Milch @morgen", "Milch ", 6},
        {"@morgen", "", 0},
        // Only one of the blanks goes.
        {"Milch  @morgen  kaufen", "Milch   kaufen", 7},
        {"Plan /kelu", "Plan ", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const qsizetype start = text.indexOf(QRegularExpression(QStringLiteral("[@/]")));
        // One past the trigger is the first caret inside the token. The query is empty there,
        // which does not matter, as removal goes by start and end.
        const std::optional<InlineToken> token = activeToken(text, start + 1);
        // Has to stop the test here, since the token is dereferenced next.
        ASSERT_TRUE(token);
        EXPECT_EQ(removeToken(text, *token), (TitleEdit{QString::fromUtf8(c.expected), c.caret}));
    }
}

TEST(InlineTokens, SteppingSkipsDisabledEntriesWithoutWrapping)
{
    const auto entry = [](bool enabled) {
        return Suggestion{SuggestionKind::Project, "x", {}, enabled, {}, {}};
    };
    // enabled, disabled, enabled, disabled, disabled, enabled
    const QList<Suggestion> entries{entry(true),  entry(false), entry(true),
                                    entry(false), entry(false), entry(true)};
    struct Case {
        int from;
        int step;
        int expected;
    };
    const Case cases[] = {
        {0, 1, 2},  {2, 1, 5},  {5, 1, 5}, // the last enabled entry stays
        {5, -1, 2}, {2, -1, 0}, {0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.step);
        // From 2 a step forward passes the disabled 3 and 4 and lands on 5; from 5 nothing enabled
        // follows, so the index stays.
        EXPECT_EQ(stepEnabled(entries, c.from, c.step), c.expected);
    }

    EXPECT_EQ(firstEnabled({entry(false), entry(true)}), 1);
    EXPECT_EQ(firstEnabled({entry(false)}), -1);
    // With no enabled entry the index remains at -1 and does not become a valid row.
    EXPECT_EQ(stepEnabled({entry(false)}, -1, 1), -1);
}

TEST(InlineTokens, DateEntriesEndWithThePicker)
{
    const QList<Suggestion> entries =
        dateTokenSuggestions(u"3.5", QDate(2025, 5, 4), Language::German, QStringLiteral("Datum wählen …"));
    ASSERT_EQ(entries.size(), 2);
    // A typed date shows its long date and no short date.
    EXPECT_EQ(entries[0].kind, SuggestionKind::Date);
    // Today is 4 May 2025, so 3 May has just passed and the date rolls over to 2026, where it is a
    // Sunday.
    EXPECT_EQ(entries[0].date, QDate(2026, 5, 3));
    EXPECT_EQ(entries[0].label, "Sonntag, 3. Mai");
    EXPECT_EQ(entries[0].secondary, "");
    EXPECT_EQ(entries[1].kind, SuggestionKind::PickDate);

    // Nothing matches: the picker is still offered.
    const QList<Suggestion> none = dateTokenSuggestions(u"xyz", QDate(2025, 5, 4), Language::German, "pick");
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].kind, SuggestionKind::PickDate);
}

} // namespace
} // namespace kelu::tasks
