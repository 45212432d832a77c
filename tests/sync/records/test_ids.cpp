/*
 * Checks the ids the sync code creates and accepts: time-ordered version 7 UUIDs, name-based
 * version 5 UUIDs, and the two text checks for ids. Clock and random bytes are passed into the
 * version 7 functions, so the tests can predict the layout and order of the results. Version 5 ids
 * depend on nothing but namespace and name, which allows comparison with fixed values.
 */
#include "core/Clock.h"
#include "sync/domain/Ids.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace kelu::sync;

namespace
{

// Random bytes that count up from `start`, so every call differs and tests stay repeatable.
RandomBytes countingBytes(std::uint8_t start = 0)
{
    // The counter is shared, so copies of the returned function continue one sequence instead of
    // each starting again. It wraps from 255 to 0.
    auto next = std::make_shared<std::uint8_t>(start);
    return [next](std::span<std::uint8_t> out) {
        for (auto& b : out)
            b = (*next)++;
    };
}

} // namespace

TEST(UuidV7, LayoutFromTimeAndRandomBytes)
{
    // Ten bytes fill what the 6-byte timestamp leaves of the 16. Six of their bits are
    // overwritten: ff in byte 6 becomes 7f and ff in byte 8 becomes bf, hence "7fff" and "bfff".
    const std::array<std::uint8_t, 10> random = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    // 0x0190_a1b2_c3d4 ms; version nibble 7 replaces the top of byte 6, variant 10 the top of byte 8.
    EXPECT_EQ(uuidV7(0x0190a1b2c3d4LL, random), QStringLiteral("0190a1b2-c3d4-7fff-bfff-ffffffffffff"));
    // With all bits zero, only the fixed version and variant bits remain visible, as 7000 and
    // 8000.
    const std::array<std::uint8_t, 10> zeros{};
    EXPECT_EQ(uuidV7(0, zeros), QStringLiteral("00000000-0000-7000-8000-000000000000"));
    // Clamped to 48 bits.
    EXPECT_EQ(uuidV7(-5, zeros), QStringLiteral("00000000-0000-7000-8000-000000000000"));
    // 2^50 does not fit into 48 bits and gives the largest timestamp, not a wrapped one. The first
    // 13 characters are the 12 hex digits of the time and one hyphen.
    EXPECT_EQ(uuidV7(qint64(1) << 50, zeros).left(13), QStringLiteral("ffffffff-ffff"));
}

TEST(UuidV7, GeneratorUsesClockAndOrdersByTime)
{
    kelu::core::ManualClock clock(1715000000000);
    UuidV7Generator gen(clock, countingBytes());
    QStringList ids;
    for (int i = 0; i < 50; ++i) {
        ids << gen.next();
        clock.advance(1);
    }
    QSet<QString> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    for (int i = 0; i < ids.size(); ++i) {
        const QString& id = ids[i];
        EXPECT_EQ(id.size(), 36);
        EXPECT_EQ(id, id.toLower());
        EXPECT_TRUE(isUuid(id));
        EXPECT_EQ(uuidVersion(id), 7);
        // Index 19 is the first digit of the fourth group. Its top two bits are always 10, which
        // leaves 8, 9, a or b.
        EXPECT_TRUE(QStringLiteral("89ab").contains(id[19])) << id.toStdString();
        // Joins the first two groups around the hyphen at index 8 and compares them with the clock
        // value as 12 padded hex digits. The clock moved 1 ms per id, so id i carries the start
        // time plus i.
        EXPECT_EQ(id.left(8) + id.mid(9, 4),
                  QStringLiteral("%1").arg(1715000000000LL + i, 12, 16, QLatin1Char('0')));
        if (i > 0) {
            EXPECT_LT(ids[i - 1], id); // later milliseconds sort later as plain text
        }
    }
}

TEST(UuidV7, IdSourceIsReplaceable)
{
    kelu::core::ManualClock clock(1);
    IdSource real = makeIdSource(clock, countingBytes(7));
    EXPECT_EQ(uuidVersion(real()), 7);
    int n = 0;
    // Any callable that returns a string can serve as an IdSource. This one captures `n` by
    // reference, so `n` has to outlive it.
    IdSource fixed = [&n] {
        return QStringLiteral("00000000-0000-7000-8000-%1").arg(++n, 12, 10, QLatin1Char('0'));
    };
    EXPECT_EQ(fixed(), QStringLiteral("00000000-0000-7000-8000-000000000001"));
}

// Expected values computed independently with python3: uuid.uuid5(UUID(ns), name).
TEST(UuidV5, KnownVectors)
{
    struct Case {
        const char* ns;
        const char16_t* name;
        const char* expected;
    };
    // The last row repeats the second with an upper-case namespace and expects the same id, so the
    // case of the namespace text must not affect the hash. "Straße" covers names beyond ASCII.
    const Case cases[] = {
        {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", u"python.org", "886313e1-3b8a-5372-9b90-0c9aee199e5d"},
        {"6b3f1c9e-2d4a-5e8f-9a1b-7c2d3e4f5a6b", u"abc", "686e072a-6614-599c-8ff9-496f711fd512"},
        {"6b3f1c9e-2d4a-5e8f-9a1b-7c2d3e4f5a6b", u"Straße", "01714503-121b-530f-b733-9b801bed96ba"},
        {"6B3F1C9E-2D4A-5E8F-9A1B-7C2D3E4F5A6B", u"abc", "686e072a-6614-599c-8ff9-496f711fd512"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uuidV5(QString::fromLatin1(c.ns), QString::fromUtf16(c.name)),
                  QString::fromLatin1(c.expected))
            << c.ns;
    // A namespace that is not a UUID gives an empty string, so callers have to check for that.
    EXPECT_TRUE(uuidV5(u"not-a-uuid", u"abc").isEmpty());
}

TEST(UuidV5, SpecDerivations)
{
    // The name is checked apart from the id because every character of it goes into the hash:
    // another separator, prefix or date format would give different ids for the same repeat
    // instance or mirrored list.
    EXPECT_EQ(repeatInstanceName(QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b"),
                                 QStringLiteral("2024-05-07")),
              QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b:2024-05-07"));
    EXPECT_EQ(repeatInstanceId(QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b"),
                               QStringLiteral("2024-05-07")),
              QStringLiteral("2b72af62-def8-5773-b3aa-ce2acd0a9626"));
    EXPECT_EQ(googleMirrorListName(QStringLiteral("11111111-2222-4333-8444-555555555555"),
                                   QStringLiteral("MTIzNDU2Nzg5")),
              QStringLiteral("google_tasklist:11111111-2222-4333-8444-555555555555:MTIzNDU2Nzg5"));
    EXPECT_EQ(googleMirrorListId(QStringLiteral("11111111-2222-4333-8444-555555555555"),
                                 QStringLiteral("MTIzNDU2Nzg5")),
              QStringLiteral("9cbb4a74-2ff7-5ede-95f2-1927ba17c5e4"));
}

TEST(UuidText, Checks)
{
    struct Case {
        const char* text;
        bool uuid;
        bool queryId;
    };
    // isQueryId is the looser check: exactly 36 characters, each a hex digit or a hyphen, in any
    // position. The failing rows are one character short, one too long, and 36 long with a "g" or
    // a comma. Refusing the comma matters because it separates the ids in an "in.(...)" filter.
    const Case cases[] = {
        {"0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b", true, true},
        {"0190A1B2-C3D4-7E5F-8A6B-7C8D9E0F1A2B", true, true},
        {"0190a1b2c3d4-7e5f-8a6b-7c8d9e0f1a2b-", false, true}, // hyphens misplaced: still 36 hex/hyphens
        {"0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2", false, false},
        {"0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2bc", false, false},
        {"0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2g", false, false},
        {"0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a,b", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isUuid(QString::fromLatin1(c.text)), c.uuid) << c.text;
        EXPECT_EQ(isQueryId(QString::fromLatin1(c.text)), c.queryId) << c.text;
    }
}
