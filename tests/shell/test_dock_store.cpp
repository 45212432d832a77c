#include "shell/DockStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace kelu::shell;

namespace
{

struct ParseCase {
    const char* name;
    const char* json;
    bool valid; // false: the whole file counts as absent

    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.json; }
};

class DockStoreParsing : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(DockStoreParsing, WrongTypesMakeTheWholeFileAbsent)
{
    const auto object = QJsonDocument::fromJson(GetParam().json).object();
    EXPECT_EQ(dockStoreFromJson(object).has_value(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DockStoreParsing,
    ::testing::Values(ParseCase{"empty", "{}", true},
                      ParseCase{"extra key ignored", R"({"side":"left","theme":"dark"})", true},
                      ParseCase{"null position kept", R"({"positions":{"DP-1":null}})", true},
                      ParseCase{"side not a side", R"({"side":"top"})", false},
                      ParseCase{"side not text", R"({"side":1})", false},
                      ParseCase{"collapsed as text", R"({"collapsed":"true"})", false},
                      ParseCase{"auto_hide as number", R"({"auto_hide":1})", false},
                      ParseCase{"positions not an object", R"({"positions":[0.5]})", false},
                      ParseCase{"position as text", R"({"positions":{"DP-1":"0.5"}})", false}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

TEST(DockStore, ReadsKnownKeysAndDefaultsTheRest)
{
    const auto store = dockStoreFromJson(
        QJsonDocument::fromJson(R"({"positions":{"DP-1":0.25},"auto_hide":true})").object());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->positions.value("DP-1"), 0.25);
    EXPECT_TRUE(store->autoHide);
    EXPECT_FALSE(store->collapsed);
    EXPECT_EQ(store->side, DockSide::Right);
}

TEST(DockStore, WritesFixedKeyOrderAndNonFinitePositionsAsNull)
{
    DockStore store;
    store.positions = {{"DP-1", 0.5}, {"0x0", std::nan("")}};
    store.side = DockSide::Left;
    EXPECT_EQ(dockStoreToJson(store).toStdString(), R"({
  "positions": {
    "0x0": null,
    "DP-1": 0.5
  },
  "collapsed": false,
  "auto_hide": false,
  "side": "left"
})");
}

TEST(DockStore, MissingOrMalformedFileGivesDefaults)
{
    QTemporaryDir dir;
    EXPECT_EQ(loadDockStore(dir.filePath("dock.json")), DockStore{});
    QFile f(dir.filePath("dock.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"side\": \"left\"");
    f.close();
    EXPECT_EQ(loadDockStore(dir.filePath("dock.json")), DockStore{});
}

TEST(DockStore, SaveThenLoadRoundTrips)
{
    QTemporaryDir dir;
    DockStore store;
    store.positions = {{"HDMI-1", 1.0}};
    store.collapsed = true;
    ASSERT_FALSE(saveDockStore(dir.filePath("sub/dock.json"), store));
    EXPECT_EQ(loadDockStore(dir.filePath("sub/dock.json")), store);
}

} // namespace
