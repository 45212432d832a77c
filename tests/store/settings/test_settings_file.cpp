/*
 * Checks the settings file's exact text form, then its reading and writing against real files in a
 * temporary folder per test. Writing yields an error text or nothing on success; reading yields
 * the object or nothing.
 */
#include "store/settings/SettingsFile.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kelu::store;

namespace
{

TEST(SettingsFile, WritesTwoSpaceIndentationInTheGivenKeyOrder)
{
    // Only the outer object keeps insertion order: QJsonObject sorts its keys, so the nested b, a
    // comes out as a, b.
    const OrderedJsonObject object{
        {"zeta", QJsonObject{{"b", 0.25}, {"a", QJsonValue()}}},
        {"alpha", true},
        {"list", QJsonArray{1, "x"}},
        {"empty", QJsonObject{}},
        {"text", "Grüße \"zitiert\"\n"},
    };
    // The raw string expects backslash escapes for quotes and newline, unescaped umlauts, and no
    // newline after the last brace.
    EXPECT_EQ(toIndentedJson(object).toStdString(), R"({
  "zeta": {
    "a": null,
    "b": 0.25
  },
  "alpha": true,
  "list": [
    1,
    "x"
  ],
  "empty": {},
  "text": "Grüße \"zitiert\"\n"
})");
}

TEST(SettingsFile, ReadsBackWhatItWroteAndCreatesTheFolderChain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a/b/settings.json");
    ASSERT_FALSE(writeSettingsFile(path, {{"consent", true}}).has_value());
    const auto read = readSettingsFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value("consent"), QJsonValue(true));
}

TEST(SettingsFile, MissingMalformedOrNonObjectFilesCountAsAbsent)
{
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& text) {
        // Leaving the lambda destroys the QFile, which flushes and closes it before the read.
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return dir.filePath(name);
    };
    EXPECT_FALSE(readSettingsFile(dir.filePath("missing.json")));
    EXPECT_FALSE(readSettingsFile(write("broken.json", "{\"consent\": tru")));
    EXPECT_FALSE(readSettingsFile(write("array.json", "[true]")));
    EXPECT_FALSE(readSettingsFile(write("empty.json", "")));
    // An empty object still counts as present, unlike an empty file.
    EXPECT_TRUE(readSettingsFile(write("ok.json", "{}")));
}

TEST(SettingsFile, ReportsAFolderThatCannotBeCreated)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("s.json");
    ASSERT_FALSE(writeSettingsFile(file, {{"v", 1}}));
    // A file stands where the folder chain would go.
    const auto error = writeSettingsFile(dir.filePath("s.json/inner/x.json"), {{"v", 2}});
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    // The failed write must leave the blocking file intact, so v stays 1.
    EXPECT_EQ(readSettingsFile(file)->value("v"), QJsonValue(1));
}

} // namespace
