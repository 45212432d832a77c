/*
 * Pins down how task texts are normalised for searching and how well a text matches a query. A
 * query is normalised while it is built, but the scorer takes its text as given, so the score
 * tests normalise the label first. Without that step, case, accents or blanks could make equal
 * words differ.
 */
#include "features/tasks/Search.h"

#include <gtest/gtest.h>

namespace kelu::tasks
{
namespace
{

TEST(SearchText, Normalisation)
{
    struct Case {
        QString input;
        QString expected;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Straße "), "strasse"},
        {"Strasse", "strasse"},
        {QStringLiteral("STRAẞE"), "strasse"},
        {QStringLiteral("  Café \t au\n\nlait  "), "cafe au lait"},
        {QStringLiteral("Ärger Öl Über"), "arger ol uber"},
        {QStringLiteral("Cafe\u0301"), "cafe"},             // already decomposed
        {QStringLiteral("a\u00A0\u2003b\uFEFFc"), "a b c"}, // other blanks collapse too
        {QStringLiteral("Ångström ﬁx"), QStringLiteral("angstrom ﬁx")},
        {QStringLiteral("😀  Task"), QStringLiteral("😀 task")},
        {"", ""},
        {" \t ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(normaliseSearchText(c.input), c.expected);
    }
}

TEST(SearchText, QueryWords)
{
    const SearchQuery query = SearchQuery::fromInput(QStringLiteral("  Milch   Brötchen "));
    EXPECT_EQ(query.text, QStringLiteral("milch brotchen"));
    EXPECT_EQ(query.words, QStringList({"milch", "brotchen"}));
    EXPECT_TRUE(SearchQuery::fromInput(u" ").isEmpty());
}

TEST(SearchScore, Table)
{
    struct Case {
        const char* label;
        const char* query;
        double score;
    };
    // A word earns 30 at the start of the text, 20 at the start of a later word and 10 inside one.
    // A query that begins the text without equalling it adds 40, so "milch" in "Milch kaufen" gets
    // 30 + 40 + (10 - 12/10) = 78.8. "kaufen milch" misses the 40 because its order differs.
    const std::vector<Case> cases = {
        // Whole text: 30 + 20 for the words, 100 for equality, 10 - 15/10 for the length.
        {"Einkaufen gehen", "einkaufen gehen", 30 + 20 + 100 + 8.5},
        {"Milch kaufen", "milch", 30 + 40 + 8.8},
        {"Milch kaufen", "kauf", 20 + 8.8},
        {"Einkaufen", "kauf", 10 + 9.1},
        // A later occurrence at the start of a word counts as one.
        {"xab ab", "ab", 20 + 9.4},
        {"xab yab", "ab", 10 + 9.3},
        {"E-Mail senden", "mail", 20 + 8.7},
        {"Milch kaufen", "kaufen milch", 20 + 30 + 8.8},
        {"Straße fegen", "STRASSE", 30 + 40 + 8.7},
        // Every word must occur.
        {"Milch kaufen", "milch brot", 0},
        {"Milch kaufen", "", 0},
        {"", "milch", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " / " + c.query);
        const QString text = normaliseSearchText(QString::fromUtf8(c.label));
        EXPECT_DOUBLE_EQ(matchScore(text, SearchQuery::fromInput(QString::fromUtf8(c.query))), c.score);
    }
}

TEST(SearchScore, LongTextsLoseTheLengthBonus)
{
    // With 155 characters the length part would be 10 - 15.5 = -5.5, but it stops at 0, so only
    // the 20 for a word start is left.
    const QString text = normaliseSearchText(QString(150, u'x') + " ziel");
    EXPECT_DOUBLE_EQ(matchScore(text, SearchQuery::fromInput(u"ziel")), 20);
}

} // namespace
} // namespace kelu::tasks
