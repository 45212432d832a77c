/*
 * Checks the text keys that hold rows in a manual order, where a new key can be made between two
 * neighbours without touching either. A key has a head letter that fixes how many integer digits
 * follow, and then an optional fraction; plain text comparison gives the order. keyBetween() makes
 * one key, keysBetween() a run of them, and keyAfterGreatest() one for the end of a list. Tables
 * pin known results and error texts, and random tests check that keys stay valid, unique and in
 * order.
 */
#include "sync/domain/SortKey.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using kelu::sync::compareSortKeys;
using kelu::sync::isValidSortKey;
using kelu::sync::keyAfterGreatest;
using kelu::sync::keyBetween;
using kelu::sync::keysBetween;
using kelu::sync::sortKeyError;

namespace
{

using Key = std::optional<QString>;

// The head A takes 26 digits, the longest form below the lower-case heads. This key is valid only
// with a fraction after it.
const QString kSmallestInteger = QStringLiteral("A") + QString(26, u'0');
// A head z and 26 digits z: no integer can follow, so later keys have to grow a fraction.
const QString kLargestInteger = QString(27, u'z');

struct BetweenCase {
    Key before;
    Key after;
    // The German error texts are compared literally, so rewording one breaks these tests.
    QString expected; // the key, or the error text
    bool fails = false;
};

TEST(SortKeyBetween, KnownKeys)
{
    // An open end moves to the next integer: az has no digit left and rolls over to b00, and a0
    // steps down to Zz. Between neighbours the shortest way is taken: an integer that fits wins,
    // as a1 does between a0 and a1V, otherwise a fraction near the middle is added. The 62 digits
    // run 0-9, A-Z, a-z, so V is number 31 and a0V lies halfway between a0 and a1. Halving again
    // gives a0G, with G as number 16.
    const std::vector<BetweenCase> cases = {
        {std::nullopt, std::nullopt, "a0"},
        {"a0", std::nullopt, "a1"},
        {"a1", std::nullopt, "a2"},
        {"az", std::nullopt, "b00"},
        {"bzz", std::nullopt, "c000"},
        {"Zz", std::nullopt, "a0"},
        {std::nullopt, "a0", "Zz"},
        {std::nullopt, "Zz", "Zy"},
        {std::nullopt, "Z0", "Yzz"},
        {std::nullopt, "Y00", "Xzzz"},
        {std::nullopt, "b999", "b99"},
        {std::nullopt, "a0V", "a0"},
        {"a0", "a1", "a0V"},
        {"a1", "a2", "a1V"},
        {"a0V", "a1", "a0l"},
        {"Zz", "a0", "ZzV"},
        {"Zz", "a1", "a0"},
        {"a0", "a0V", "a0G"},
        {"a0", "a0G", "a08"},
        {"b125", "b129", "b127"},
        {"a0", "a1V", "a1"},
        {"Zz", "a01", "a0"},
        {"a0x", "a0y", "a0xV"},
        {"a0y", "a0z", "a0yV"},
        // The smallest integer is no key of its own; keys before its successors take a fraction.
        {std::nullopt, kSmallestInteger + "1", kSmallestInteger + "0V"},
        {std::nullopt, QStringLiteral("A") + QString(25, u'0') + "1", kSmallestInteger + "V"},
        // After the largest integer only fractions remain.
        {QString(26, u'z') + "y", std::nullopt, kLargestInteger},
        {kLargestInteger, std::nullopt, kLargestInteger + "V"},
        {kLargestInteger + "z", std::nullopt, kLargestInteger + "zV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before.value_or("none").toStdString() << " .. "
                                        << c.after.value_or("none").toStdString());
        const auto result = keyBetween(c.before, c.after);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.key, c.expected);
        // The result will be a neighbour itself later on, so it has to meet the same rules as the
        // input.
        EXPECT_TRUE(isValidSortKey(result.key));
    }
}

TEST(SortKeyBetween, RefusesBadNeighbours)
{
    // Neighbours must be in strict order, so equal ones are refused too. a10 is the integer a1
    // with the fraction 0. A fraction may not end in 0, because no key could fit between a1 and
    // a10.
    const std::vector<BetweenCase> cases = {
        {"a0", "a0", "a0 >= a0"},
        {"a1", "a0", "a1 >= a0"},
        {"b00", "a1", "b00 >= a1"},
        {"a00", std::nullopt, "ungültiger Sortierschlüssel a00"},
        {"a00", "a1", "ungültiger Sortierschlüssel a00"},
        {"a0", "a10", "ungültiger Sortierschlüssel a10"},
        {"0", "1", "ungültiger Schlüssel-Kopf 0"},
        {std::nullopt, "b0", "ungültiger Schlüssel b0"},
        {std::nullopt, "", "ungültiger Schlüssel-Kopf"},
        {std::nullopt, kSmallestInteger, "ungültiger Sortierschlüssel " + kSmallestInteger},
        // An invalid key is reported before the order is looked at.
        {"a1", "a0-", "ungültiger Sortierschlüssel a0-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        const auto result = keyBetween(c.before, c.after);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error, c.expected);
        // A refusal leaves no key behind that could be stored by mistake.
        EXPECT_TRUE(result.key.isEmpty());
    }
}

TEST(SortKeyValidity, Table)
{
    struct Case {
        QString key;
        QString error; // empty when valid
    };
    // Three things can be wrong, each with its own text. The head may be missing or no letter A-Z
    // or a-z. The integer may be too short: c needs three digits, so c00 fails. Or the rest may
    // hold a foreign character or a fraction ending in 0. The last case is the bare smallest
    // integer, which has to stay unused because nothing could be placed before it.
    const std::vector<Case> cases = {
        {"a0", ""},
        {"Zz", ""},
        {"a0V", ""},
        {"b00", ""},
        {kLargestInteger, ""},
        {kLargestInteger + "V", ""},
        {kSmallestInteger + "V", ""},
        {"", "ungültiger Schlüssel-Kopf"},
        {"0a", "ungültiger Schlüssel-Kopf 0"},
        {"~0", "ungültiger Schlüssel-Kopf ~"},
        {QStringLiteral("ä0"), QStringLiteral("ungültiger Schlüssel-Kopf ä")},
        {"a", "ungültiger Schlüssel a"},
        {"c00", "ungültiger Schlüssel c00"},
        {"A0", "ungültiger Schlüssel A0"},
        {"a00", "ungültiger Sortierschlüssel a00"},
        {"a0V0", "ungültiger Sortierschlüssel a0V0"},
        {"a0 ", "ungültiger Sortierschlüssel a0 "},
        {"a-1", "ungültiger Sortierschlüssel a-1"},
        {QStringLiteral("a0ü"), QStringLiteral("ungültiger Sortierschlüssel a0ü")},
        {QString("a0") + QChar(0), QString("ungültiger Sortierschlüssel a0") + QChar(0)},
        {kSmallestInteger, "ungültiger Sortierschlüssel " + kSmallestInteger},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(sortKeyError(c.key), c.error);
        EXPECT_EQ(isValidSortKey(c.key), c.error.isEmpty());
    }
}

// A random valid key: any head, random integer digits, an optional fraction.
QString randomKey(std::mt19937& rng)
{
    const auto digits = kelu::sync::kSortKeyDigits;
    // Both bounds are included, so this covers all 62 digits, and headPick all 52 letters.
    std::uniform_int_distribution<int> digit(0, 61);
    std::uniform_int_distribution<int> headPick(0, 51);
    std::uniform_int_distribution<int> fractionLength(0, 4);
    const int h = headPick(rng);
    const QChar head = h < 26 ? QChar(u'A' + h) : QChar(u'a' + h - 26);
    // The length counts the head. Digits grow more numerous away from the middle: Z and a (h 25
    // and 26) give 2 characters, A and z (0 and 51) give 27.
    const int length = h < 26 ? 27 - h : h - 26 + 2;
    QString key(head);
    for (int i = 1; i < length; ++i)
        key += digits[digit(rng)];
    const int f = fractionLength(rng);
    // The last digit of the fraction is drawn from 1 to 61 and never 0, since a closing 0 would
    // make the key invalid. Earlier digits may be 0.
    for (int i = 0; i < f; ++i)
        key += digits[i + 1 == f ? 1 + digit(rng) % 61 : digit(rng)];
    // Skewed towards small integers and short fractions, like real keys, sometimes.
    if (key == kSmallestInteger)
        key += u'1';
    // The one integer that may not stand alone has been given the fraction 1 by now, so the key is
    // valid whatever was drawn.
    return key;
}

TEST(SortKeyBetween, RandomPairsGetAKeyStrictlyBetween)
{
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may give other numbers elsewhere.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 5000; ++i) {
        QString a = randomKey(rng);
        QString b = randomKey(rng);
        // Near neighbours are the hard case: share a prefix of the other key half the time.
        if (i % 2 == 0)
            b = a + b.mid(b.size() - 1) + (b.back() == u'0' ? "1" : "");
        // On even rounds b is now a with one or two characters added: a5 and Z0 give a501, where
        // the added 1 avoids a closing 0. An equal pair has no room between and would be refused.
        if (a == b)
            continue;
        // Plain text order is the key order: capitals sort before small letters, so heads A-Z come
        // before a-z.
        if (b < a)
            std::swap(a, b);
        // This checks the generator, so that a bad random key is not taken for a fault in
        // keyBetween().
        ASSERT_TRUE(isValidSortKey(a) && isValidSortKey(b)) << a.toStdString() << " " << b.toStdString();
        SCOPED_TRACE(a.toStdString() + " .. " + b.toStdString());

        const auto between = keyBetween(a, b);
        ASSERT_TRUE(between.ok()) << between.error.toStdString();
        EXPECT_TRUE(a < between.key && between.key < b) << between.key.toStdString();
        EXPECT_TRUE(isValidSortKey(between.key));

        // The lower of the two also serves with an open start, and below the higher one with an
        // open end, so the extreme integers get tested as well.
        const auto before = keyBetween(std::nullopt, a);
        ASSERT_TRUE(before.ok()) << before.error.toStdString();
        EXPECT_TRUE(before.key < a && isValidSortKey(before.key)) << before.key.toStdString();

        const auto after = keyBetween(b, std::nullopt);
        ASSERT_TRUE(after.ok()) << after.error.toStdString();
        EXPECT_TRUE(b < after.key && isValidSortKey(after.key)) << after.key.toStdString();
    }
}

TEST(SortKeyBetween, RandomInsertsKeepASortedSequence)
{
    std::mt19937 rng(7);
    QStringList keys = {"a0"};
    for (int i = 0; i < 3000; ++i) {
        // The upper bound is included, so that a key can also be added after the last one.
        const int at = std::uniform_int_distribution<int>(0, int(keys.size()))(rng);
        // At position 0 there is no left neighbour, and at the end no right one; both are passed
        // as open ends.
        const Key before = at > 0 ? Key(keys[at - 1]) : std::nullopt;
        const Key after = at < keys.size() ? Key(keys[at]) : std::nullopt;
        const auto result = keyBetween(before, after);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_TRUE(isValidSortKey(result.key)) << result.key.toStdString();
        // The key goes between the two neighbours it was made from, so later rounds build on it
        // and fractions can grow.
        keys.insert(at, result.key);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // is_sorted() accepts equal neighbours, so duplicates need this check of their own.
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST(SortKeyRuns, SuccessiveKeys)
{
    const auto template3 = keysBetween(std::nullopt, std::nullopt, 3);
    ASSERT_TRUE(template3.ok());
    EXPECT_EQ(template3.keys, QStringList({"a0", "a1", "a2"}));

    // The keys count down from a0, yet the run comes back in ascending order.
    const auto before = keysBetween(std::nullopt, QString("a0"), 3);
    ASSERT_TRUE(before.ok());
    EXPECT_EQ(before.keys, QStringList({"Zx", "Zy", "Zz"}));

    EXPECT_TRUE(keysBetween(std::nullopt, std::nullopt, 0).keys.isEmpty());

    // When the neighbours are refused, the whole run fails with the same text as keyBetween() and
    // no part of it is returned.
    const auto refused = keysBetween(QString("a1"), QString("a0"), 2);
    EXPECT_EQ(refused.error, "a1 >= a0");
    EXPECT_TRUE(refused.keys.isEmpty());
}

TEST(SortKeyRuns, RandomRunsStaySortedBetweenTheirNeighbours)
{
    std::mt19937 rng(99);
    for (int i = 0; i < 300; ++i) {
        QString a = randomKey(rng);
        QString b = randomKey(rng);
        if (a == b)
            continue;
        if (b < a)
            std::swap(a, b);
        // At least one key is asked for, so front() and back() below have something to return.
        const int count = std::uniform_int_distribution<int>(1, 40)(rng);
        // The rounds take turns: remainder 0 leaves the start open, 1 leaves the end open, and 2
        // sets both neighbours.
        const Key before = i % 3 == 0 ? std::nullopt : Key(a);
        const Key after = i % 3 == 1 ? std::nullopt : Key(b);
        SCOPED_TRACE(before.value_or("none").toStdString() + " .. " + after.value_or("none").toStdString());

        const auto run = keysBetween(before, after, count);
        ASSERT_TRUE(run.ok()) << run.error.toStdString();
        ASSERT_EQ(run.keys.size(), count);
        // Looks for the first pair that is not strictly ascending, which catches wrong order and
        // duplicates at once. Reaching the end means there is none.
        EXPECT_TRUE(std::adjacent_find(run.keys.begin(), run.keys.end(),
                                       [](const QString& x, const QString& y) { return !(x < y); }) ==
                    run.keys.end());
        EXPECT_TRUE(std::all_of(run.keys.begin(), run.keys.end(),
                                [](const QString& k) { return isValidSortKey(k); }));
        if (before) {
            EXPECT_LT(*before, run.keys.front());
        }
        if (after) {
            EXPECT_LT(run.keys.back(), *after);
        }
    }
}

TEST(SortKeyOrder, EqualKeysFallBackToId)
{
    struct Row {
        QString key;
        QString id;
    };
    std::vector<Row> rows = {{"a1", "b"}, {"a0", "z"}, {"a1", "a"}, {"Zz", "c"}, {"a0V", "a"}};
    // The sort is not stable, so only the id settles the order of rows with equal keys: a1/a comes
    // before a1/b although it was entered later.
    std::sort(rows.begin(), rows.end(),
              [](const Row& x, const Row& y) { return compareSortKeys(x.key, x.id, y.key, y.id) < 0; });
    QStringList order;
    for (const auto& row : rows)
        order << row.key + "/" + row.id;
    EXPECT_EQ(order, QStringList({"Zz/c", "a0/z", "a0V/a", "a1/a", "a1/b"}));
    // The same key and id must compare as equal, otherwise the order would not be a valid one for
    // sorting.
    EXPECT_EQ(compareSortKeys(u"a1", u"x", u"a1", u"x"), 0);
}

TEST(SortKeyAppend, AfterTheGreatestValidKey)
{
    struct Case {
        QStringList keys;
        QString expected;
    };
    // The greatest key counts, not the last in the list, and its fraction is ignored when stepping
    // on: a5V leads to a6. The malformed ~~~ and hello would sort above a2, so they have to be
    // left out before the greatest is picked. With no valid key left, the answer is a0 as for an
    // empty list.
    const std::vector<Case> cases = {
        {{}, "a0"},
        {{"a0"}, "a1"},
        {{"a3", "a0", "a5V", "a1"}, "a6"},
        {{"az", "Zz"}, "b00"},
        // Malformed keys from elsewhere are passed over, so new rows still get a key.
        {{"a2", "~~~", "hello", "a00", ""}, "a3"},
        {{"", "nonsense"}, "a0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.join(',').toStdString());
        EXPECT_EQ(keyAfterGreatest(c.keys), c.expected);
    }
}

} // namespace
