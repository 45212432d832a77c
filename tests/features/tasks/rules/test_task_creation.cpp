#include "RulesTestSupport.h"
#include "features/tasks/TaskCreation.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace kelu::tasks
{
namespace
{

using namespace Qt::StringLiterals;

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The composer and quick capture hand over what the user gave; the payload carries the
// trimmed title and the append key, and only what the action would not fill in itself.
TEST(TaskCreatePayload, TitleKeyAndWhatDiffersFromTheDefaults)
{
    struct Case {
        const char* name;
        NewTask task;
        const char* expected;
    };
    const Case cases[] = {
        {"title only", {u"  Milch  "_s, {}, {}, 0, {}}, R"({"title":"Milch","sort_key":"a2"})"},
        {"a date",
         {u"Brot"_s, {u"2025-06-05"_s, {}, {}}, {}, 0, {}},
         R"({"title":"Brot","sort_key":"a2","due_date":"2025-06-05"})"},
        {"everything",
         {u"Kisten"_s, {u"2025-06-06"_s, u"09:30"_s, 30}, u"p1"_s, 2, u"L"_s},
         R"({"title":"Kisten","sort_key":"a2","due_date":"2025-06-06","due_time":"09:30",
             "duration_min":30,"project_id":"p1","priority":2,"list_id":"L"})"},
        // The due is normalised: a time needs a date, a duration a time.
        {"a time without a date",
         {u"A"_s, {{}, u"09:30"_s, 30}, {}, 0, {}},
         R"({"title":"A","sort_key":"a2"})"},
        {"a duration without a time",
         {u"A"_s, {u"2025-06-05"_s, {}, 30}, {}, 0, {}},
         R"({"title":"A","sort_key":"a2","due_date":"2025-06-05"})"},
        {"a time with seconds",
         {u"A"_s, {u"2025-06-05"_s, u"21:00:00"_s, {}}, {}, 0, {}},
         R"({"title":"A","sort_key":"a2","due_date":"2025-06-05","due_time":"21:00"})"},
        {"a duration out of range",
         {u"A"_s, {u"2025-06-05"_s, u"09:30"_s, 1441}, {}, 0, {}},
         R"({"title":"A","sort_key":"a2","due_date":"2025-06-05","due_time":"09:30"})"},
    };
    // The new task goes after every task, subtasks and done ones included.
    const QList<sync::Task> tasks = {
        test::task("a", [](sync::Task& t) { t.sortKey = u"a0"_s; }),
        test::task("s", [](sync::Task& t) { t.sortKey = u"a1"_s, t.parentTaskId = u"a"_s; }),
        test::task("d", [](sync::Task& t) { t.sortKey = u"Zz"_s, t.status = u"done"_s; }),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(taskCreatePayload(c.task, tasks), json(c.expected));
    }
    EXPECT_EQ(taskCreatePayload({u"A"_s, {}, {}, 0, {}}, {}).value(u"sort_key"_s), u"a0"_s);
}

} // namespace
} // namespace kelu::tasks
