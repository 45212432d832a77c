/*
 * Checks how a command table decodes arguments, routes calls and reports failures. The
 * parameterized cases run through a table of echo commands: the JSON arguments go in through call,
 * a handler reads "value" with one typed accessor and returns it, so the result shows exactly what
 * was decoded. The remaining tests cover an unregistered name, a handler that suspends, and a
 * handler that throws. Each call yields a task, which await drives on the event loop until the
 * result is there.
 */
#include "store/CommandTable.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kelu::store;
using kelu::test::await;

namespace
{

// A table with one command of each argument kind, echoing what it decoded.
CommandTable echoTable()
{
    CommandTable table;
    table.addSync("take_text", [](const Args& a) { return CommandResult::success(a.string("value")); });
    table.addSync("take_bool", [](const Args& a) { return CommandResult::success(a.boolean("value")); });
    table.addSync("take_int",
                  [](const Args& a) { return CommandResult::success(QJsonValue(a.integer("value"))); });
    table.addSync("take_nullable_int", [](const Args& a) {
        // Nothing is mapped back to JSON null, so the caller sees null both for an absent key and
        // for an explicit null.
        const auto v = a.nullableInteger("value");
        return CommandResult::success(v ? QJsonValue(*v) : QJsonValue());
    });
    table.addSync("take_objects",
                  [](const Args& a) { return CommandResult::success(a.objectArray("value")); });
    table.addSync("take_texts", [](const Args& a) {
        return CommandResult::success(QJsonArray::fromStringList(a.stringArray("value")));
    });
    return table;
}

struct DecodeCase {
    const char* command;
    QJsonObject args;
    bool ok;
    QJsonValue value;      // when ok
    const char* errorPart; // when failed: a piece the error text must contain

    // gtest finds this friend by argument-dependent lookup and prints the command with its JSON
    // when a case fails, instead of raw bytes.
    friend void PrintTo(const DecodeCase& c, std::ostream* os)
    {
        *os << c.command << " " << QJsonDocument(c.args).toJson(QJsonDocument::Compact).constData();
    }
};

class ArgumentDecoding : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(ArgumentDecoding, DecodesByKeyAndNamesTheCulprit)
{
    const DecodeCase& c = GetParam();
    const CommandTable table = echoTable();
    const CommandResult r = await(table.call(c.command, c.args));
    // Stops the case here on a mismatch, since the branches below read value or error depending on
    // this outcome.
    ASSERT_EQ(r.ok(), c.ok) << qPrintable(r.error);
    if (c.ok) {
        EXPECT_EQ(r.value, c.value);
    } else {
        EXPECT_TRUE(r.error.contains(QLatin1String(c.errorPart))) << qPrintable(r.error);
        // Every argument error names both the argument and the command.
        EXPECT_TRUE(r.error.contains(QLatin1String("value"))) << qPrintable(r.error);
        // No command name in the cases contains "value", so the check above can't be met by the
        // command's name alone.
        EXPECT_TRUE(r.error.contains(QLatin1String(c.command))) << qPrintable(r.error);
    }
}

// Accessors never convert between types: "true" is no boolean and "12" no integer. Unknown keys
// are ignored. -9007199254740993 is -(2^53 + 1), which a double can't hold, so that case fails if
// the integer ever passes through one. 1e300 is whole but far beyond 64 bits and is refused like
// 1.5. One wrong element fails an entire array.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentDecoding,
    ::testing::Values(
        DecodeCase{"take_text", {{"value", "x"}, {"unknown", 1}}, true, "x", ""},
        DecodeCase{"take_text", {}, false, {}, "fehlt"},
        DecodeCase{"take_text", {{"value", 3}}, false, {}, "Text"},
        DecodeCase{"take_text", {{"value", QJsonValue()}}, false, {}, "Text"},
        DecodeCase{"take_bool", {{"value", true}}, true, true, ""},
        DecodeCase{"take_bool", {{"value", "true"}}, false, {}, "Wahrheitswert"},
        DecodeCase{"take_int", {{"value", 42}}, true, 42, ""},
        DecodeCase{"take_int", {{"value", -9007199254740993LL}}, true, QJsonValue(-9007199254740993LL), ""},
        DecodeCase{"take_int", {{"value", 1.5}}, false, {}, "ganze Zahl"},
        DecodeCase{"take_int", {{"value", 1e300}}, false, {}, "ganze Zahl"},
        DecodeCase{"take_nullable_int", {}, true, QJsonValue(), ""},
        DecodeCase{"take_nullable_int", {{"value", QJsonValue()}}, true, QJsonValue(), ""},
        DecodeCase{"take_nullable_int", {{"value", "12"}}, false, {}, "ganze Zahl"},
        DecodeCase{
            "take_objects", {{"value", QJsonArray{QJsonObject{}}}}, true, QJsonArray{QJsonObject{}}, ""},
        DecodeCase{"take_objects", {{"value", QJsonArray{QJsonObject{}, 1}}}, false, {}, "Objekten"},
        DecodeCase{"take_texts", {{"value", QJsonArray{"a", 2}}}, false, {}, "Texten"}));

TEST(CommandTable, UnknownCommandFailsWithItsName)
{
    const CommandTable table = echoTable();
    const CommandResult r = await(table.call("no_such_command"));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("no_such_command"));
}

TEST(CommandTable, AsyncHandlerThatSuspendsKeepsItsArguments)
{
    CommandTable table;
    // Args is taken by value so that the coroutine frame owns it; a reference would dangle once
    // the handler resumes after the delay.
    table.add("later", [](Args args) -> QCoro::Task<CommandResult> {
        co_await kelu::test::delay(10);
        co_return CommandResult::success(args.string("value"));
    });
    // The task leaves the lambda while the handler is still waiting, so by the time "value" is
    // read the local args object is gone. The table is captured by reference and outlives the
    // task.
    QCoro::Task<CommandResult> task = [&]() {
        QJsonObject args{{"value", "kept"}};
        return table.call("later", args); // the caller's copy dies here
    }();
    EXPECT_EQ(await(std::move(task)).value, QJsonValue("kept"));
}

TEST(CommandTable, HandlerExceptionBecomesTheErrorText)
{
    CommandTable table;
    // The return type is spelled out because a body that only throws would be deduced as void.
    table.addSync("throws", [](const Args&) -> CommandResult { throw std::runtime_error("kaputt"); });
    const CommandResult r = await(table.call("throws"));
    EXPECT_FALSE(r.ok());
    // The exception's text arrives unchanged, without the command name that argument errors carry.
    EXPECT_EQ(r.error, "kaputt");
}

} // namespace
