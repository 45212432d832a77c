// The soak's verdict rests on this comparison: it must call equal only what differs in
// representation, and name every other difference.
#include "soak/Convergence.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <array>

using namespace kelu::soak;
using namespace Qt::StringLiterals;

namespace
{

// row() puts this id on both sides of a case, so the two rows are the same one and only their
// other fields can differ.
const QString kId = u"0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b"_s;
// The comparison looks at these fields only. server_seq is not among them, and the last case below
// counts on that: 1 against 9 must go unreported.
constexpr std::array<const char*, 7> kFields = {"id",       "title",      "due_time", "completed_at",
                                                "settings", "deleted_at", "priority"};

// The id goes in after parsing, so it replaces any id in the text. Text that does not parse gives
// an empty object without an error, which leaves a row holding the id alone.
QJsonObject row(const char* json)
{
    QJsonObject r = QJsonDocument::fromJson(QByteArray(json)).object();
    r.insert(u"id"_s, kId);
    return r;
}

} // namespace

TEST(SoakConvergence, FieldsEqualOnlyUpToRepresentation)
{
    struct Case {
        const char* what;
        const char* device;
        const char* server;
        bool differ;
    };
    // 10:00:00.123Z and 11:00:00.123000+01:00 are one instant, so they must match although the
    // texts differ. .123 against .123001 must not, so a comparison cut to milliseconds fails here.
    const Case cases[] = {
        {"same instant, offset and precision differ", R"({"completed_at":"2025-03-01T10:00:00.123Z"})",
         R"({"completed_at":"2025-03-01T11:00:00.123000+01:00"})", false},
        {"same instant without fraction", R"({"deleted_at":"2025-03-01T10:00:00Z"})",
         R"({"deleted_at":"2025-03-01T10:00:00+00:00"})", false},
        {"instants a microsecond apart", R"({"deleted_at":"2025-03-01T10:00:00.123Z"})",
         R"({"deleted_at":"2025-03-01T10:00:00.123001+00:00"})", true},
        {"instants an hour apart", R"({"completed_at":"2025-03-01T10:00:00Z"})",
         R"({"completed_at":"2025-03-01T10:00:00+01:00"})", true},
        {"time of day with and without seconds", R"({"due_time":"10:30"})", R"({"due_time":"10:30:00"})",
         false},
        {"times of day a minute apart", R"({"due_time":"10:30"})", R"({"due_time":"10:31:00"})", true},
        {"deleted on one side only", R"({"deleted_at":null})",
         R"({"deleted_at":"2025-03-01T10:00:00+00:00"})", true},
        {"absent is not null", R"({})", R"({"completed_at":null})", true},
        {"whole numbers of both kinds", R"({"priority":2})", R"({"priority":2.0})", false},
        {"one key of a map", R"({"settings":{"theme":"dark","week":3}})",
         R"({"settings":{"theme":"dark","week":4}})", true},
        {"text", R"({"title":"Grüße 🚀"})", R"({"title":"Grüße 🚀 "})", true},
        {"a field not compared", R"({"title":"a","server_seq":1})", R"({"title":"a","server_seq":9})", false},
    };
    for (const Case& c : cases) {
        // All cases share one expectation, so the trace tells which of them failed.
        SCOPED_TRACE(c.what);
        const QStringList found = rowDifferences(u"tasks", kFields, {row(c.device)}, {row(c.server)});
        // Only whether anything was found counts here; the wording is checked in the tests below.
        EXPECT_EQ(!found.isEmpty(), c.differ) << found.join(u'\n').toStdString();
    }
}

TEST(SoakConvergence, RowsOnOneSideOnlyAreNamed)
{
    const QJsonObject both = row(R"({"title":"both"})");
    QJsonObject deviceOnly = row(R"({"title":"device"})");
    deviceOnly.insert(u"id"_s, u"0190a1b2-0000-7000-8000-000000000001"_s);
    QJsonObject serverOnly = row(R"({"title":"server"})");
    serverOnly.insert(u"id"_s, u"0190a1b2-0000-7000-8000-000000000002"_s);

    // The shared row comes first on the device and second on the server, so rows have to be paired
    // by id, not by position.
    const QStringList found = rowDifferences(u"lists", kFields, {both, deviceOnly}, {serverOnly, both});

    // Exactly two entries also proves that the shared row adds none.
    ASSERT_EQ(found.size(), 2) << found.join(u'\n').toStdString();
    EXPECT_TRUE(found.filter(u"000000000001: only on the device"_s).size() == 1);
    EXPECT_TRUE(found.filter(u"000000000002: only on the server"_s).size() == 1);
}

TEST(SoakConvergence, EachDifferingFieldIsReportedWithBothValues)
{
    const QStringList found = rowDifferences(u"tasks", kFields, {row(R"({"title":"alt","priority":1})")},
                                             {row(R"({"title":"neu","priority":3})")});

    // One entry for each differing field, not for each row: a single pair of rows gives two here.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.filter(u"title device \"alt\", server \"neu\""_s).size(), 1)
        << found.join(u'\n').toStdString();
    EXPECT_EQ(found.filter(u"priority device 1, server 3"_s).size(), 1) << found.join(u'\n').toStdString();
}
