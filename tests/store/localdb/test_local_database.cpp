/*
 * Drives LocalDatabase against SQLCipher files in temporary directories and checks what it stores,
 * what it refuses and what survives a failed write. The fixture gives a test an open database
 * under a fresh key, while the LocalDatabaseOpen tests open their own because opening is what they
 * examine. Results are judged from two sides: by reloading through load(), and through a
 * RawConnection on the same file, which also plants odd values, triggers and locks. The
 * failed-write tests at the end take a JSON snapshot, provoke the failure, restore normal
 * conditions, compare with the snapshot and then write again to show that the connection still
 * works.
 */
#include "LocalDbTestSupport.h"
#include "store/localdb/LocalDatabase.h"
#include "support/QtPrinters.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>

using kelu::services::LocalCache;
using kelu::services::Result;
using kelu::store::LocalDatabase;
using kelu::test::asJson;
using kelu::test::fileContent;
using kelu::test::fileHead;
using kelu::test::jsonObject;
using kelu::test::kEmptyLoad;
using kelu::test::kPlainSqliteHeader;
using kelu::test::RawConnection;
using kelu::test::rowsOf;

namespace
{

// Builds the row and mutation lists from JSON literals. A literal that does not parse as an object
// becomes {} without any error, so a typo in a test shows up as a row without an id rather than as
// a parse failure.
QJsonArray array(std::initializer_list<const char*> objects)
{
    QJsonArray out;
    for (const char* text : objects)
        out.append(jsonObject(text));
    return out;
}

// Opens an encrypted database in its own directory for each test. The member order matters: path
// is derived from dir, and db is declared last so that it is destroyed first, before QTemporaryDir
// removes the directory holding the file.
class LocalDatabaseTest : public ::testing::Test
{
protected:
    // The ASSERT macros are deliberate: a fatal failure in SetUp makes GoogleTest skip the test
    // body, so no test runs against a database that did not open.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const Result<> opened = db.open(path, key);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    }

    // A failed load is recorded as a test failure and then yields an empty cache, so the caller's
    // comparison still runs. Tests that expect a failing load call db.load() directly instead.
    LocalCache load()
    {
        const Result<LocalCache> r = db.load();
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        return r.valueOr({});
    }

    void expectOk(const Result<>& r) { EXPECT_TRUE(r.ok()) << r.error().toStdString(); }

    // A new connection on every call, keyed with the UTF-8 bytes of the same passphrase. Used as a
    // temporary it closes at the end of the statement; a test that holds a lock or reads
    // repeatedly must keep it in a variable.
    RawConnection raw() { return RawConnection(path, key.toUtf8()); }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("local.db"));
    QString key = LocalDatabase::newKey();
    LocalDatabase db;
};

} // namespace

TEST(LocalDatabaseKey, IsSixtyFourLowercaseHexDigitsAndNewEachTime)
{
    const QString a = LocalDatabase::newKey();
    const QString b = LocalDatabase::newKey();
    // The anchors and the fixed count reject uppercase digits, separators and any other length; 64
    // hex digits of 4 bits make 256 bits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

// The file must be SQLCipher 4 with its default settings, keyed by the passphrase, so
// that the next build (or another SQLCipher 4 tool) can open it.
TEST_F(LocalDatabaseTest, FileIsSqlCipher4WithDefaultSettings)
{
    expectOk(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "t1", "title": "Geheimer Titel"})"})));
    db.close();

    EXPECT_NE(fileHead(path), kPlainSqliteHeader);
    // Searches the whole file for the title in clear. The keyed select below returns that same
    // title, which proves that it really is stored and just not visible in the raw bytes.
    EXPECT_FALSE(fileContent(path).contains("Geheimer Titel"));

    {
        RawConnection keyed = raw();
        ASSERT_TRUE(keyed.readable()) << keyed.message().toStdString();
        EXPECT_TRUE(
            keyed.scalar(QStringLiteral("PRAGMA cipher_version")).value_or(QString()).startsWith(u"4."));
        // Rows are kept as compact JSON, so the text is compared exactly, without spaces after
        // colons or commas.
        EXPECT_EQ(keyed.scalar(QStringLiteral("select data from rows where id = 't1'")),
                  QStringLiteral(R"({"id":"t1","title":"Geheimer Titel"})"));
    }
    {
        // Explicit SQLCipher 4 settings read it; SQLCipher 3 settings do not.
        RawConnection v4 = raw();
        EXPECT_EQ(v4.exec(QStringLiteral("PRAGMA cipher_compatibility = 4")), SQLITE_OK);
        EXPECT_TRUE(v4.readable()) << v4.message().toStdString();
        RawConnection v3 = raw();
        EXPECT_EQ(v3.exec(QStringLiteral("PRAGMA cipher_compatibility = 3")), SQLITE_OK);
        EXPECT_FALSE(v3.readable());
    }
    RawConnection noKey(path);
    // Opening a connection does not read the file yet, so a wrong or absent key is noticed at the
    // first select. SQLite then finds no valid header and answers SQLITE_NOTADB.
    EXPECT_EQ(noKey.exec(QStringLiteral("select count(*) from sqlite_master")), SQLITE_NOTADB);
    RawConnection wrongKey(path, LocalDatabase::newKey().toUtf8());
    EXPECT_EQ(wrongKey.exec(QStringLiteral("select count(*) from sqlite_master")), SQLITE_NOTADB);
}

// The key is handed to SQLCipher as a quoted literal; a quote in it must neither break the
// statement nor change the passphrase.
TEST(LocalDatabaseOpen, KeyIsUsedLiterallyWhateverItContains)
{
    const QString keys[] = {LocalDatabase::newKey(), QStringLiteral("it's"), QStringLiteral("''"),
                            QStringLiteral("x'; PRAGMA key='y"), QStringLiteral("ünïcödé")};
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("local.db"));
        {
            LocalDatabase db;
            ASSERT_TRUE(db.open(path, key).ok());
            ASSERT_TRUE(db.saveRows(QStringLiteral("lists"), array({R"({"id": "l1"})"})).ok());
        }
        // sqlite3_key takes the raw bytes and involves no SQL quoting, so this connection can read
        // the row only if LocalDatabase used exactly these bytes as the passphrase. Reopening
        // through LocalDatabase alone would also succeed if both opens mangled the key in the same
        // way.
        RawConnection raw(path, key.toUtf8());
        EXPECT_EQ(raw.scalar(QStringLiteral("select id from rows")), QStringLiteral("l1"));

        LocalDatabase again;
        ASSERT_TRUE(again.open(path, key).ok());
        EXPECT_EQ(again.load().value().rows.value(QStringLiteral("lists")).size(), 1);
    }
}

TEST(LocalDatabaseOpen, RefusesAnEmptyKeyInsteadOfWritingPlainText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("local.db"));
    LocalDatabase db;
    // Without a key SQLCipher behaves like ordinary SQLite and writes readable pages. The refusal
    // must therefore leave no file behind, not just return an error.
    EXPECT_FALSE(db.open(path, QString()).ok());
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(QFile::exists(path));
}

// A file the key does not open, or that is no database, is replaced by an empty one
// that works with the key.
TEST(LocalDatabaseOpen, UnreadableFileIsReplacedByAnEmptyOne)
{
    const QString key = LocalDatabase::newKey();
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
    };
    // Each case leaves a non-empty file at the path, and those that hold a row use the id 'old',
    // so content that was carried over would be recognisable in the checks below.
    const Case cases[] = {
        {"garbage",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // The content must not be empty, since SQLite accepts a zero-length file as a new
             // database and nothing would need replacing.
             f.write(QByteArray(8192, '\x5a'));
         }},
        {"plain SQLite file",
         [](const QString& path) {
             RawConnection plain(path);
             // This is a valid database with a matching table name and columns. It has to be
             // replaced all the same, because going on with it would keep the data unencrypted.
             ASSERT_EQ(plain.exec(QStringLiteral("create table rows (tbl, id, data); insert into rows values "
                                                 "('tasks', 'old', '{}')")),
                       SQLITE_OK);
         }},
        {"encrypted with another key",
         [](const QString& path) {
             LocalDatabase other;
             ASSERT_TRUE(other.open(path, LocalDatabase::newKey()).ok());
             ASSERT_TRUE(other.saveRows(QStringLiteral("tasks"), array({R"({"id": "old"})"})).ok());
         }},
        {"first page damaged",
         [&key](const QString& path) {
             {
                 LocalDatabase mine;
                 ASSERT_TRUE(mine.open(path, key).ok());
                 ASSERT_TRUE(mine.saveRows(QStringLiteral("tasks"), array({R"({"id": "old"})"})).ok());
             }
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Bytes 200 to 263 lie inside the first page but behind the 16-byte salt at its
             // start. The key is still derived correctly, yet the page fails its integrity check,
             // so even the right key cannot read the schema.
             f.seek(200);
             f.write(QByteArray(64, '\0'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("local.db"));
        // An ASSERT inside a lambda returns from the lambda alone, so a failed preparation is
        // reported but the checks below still run for that case.
        c.make(path);

        LocalDatabase db;
        const Result<> opened = db.open(path, key);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        // A successful open is not enough: the replacement must load with no rows, outbox, cursor
        // or owner.
        EXPECT_EQ(asJson(db.load().value()), kEmptyLoad);
        ASSERT_TRUE(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "new"})"})).ok());
        db.close();

        EXPECT_NE(fileHead(path), kPlainSqliteHeader);
        RawConnection raw(path, key.toUtf8());
        // group_concat joins all ids of the table, so a surviving row would appear next to 'new'
        // instead of being overlooked.
        EXPECT_EQ(raw.scalar(QStringLiteral("select group_concat(id) from rows")), QStringLiteral("new"));
    }
}

// A file that is only busy is not damaged: deleting it would throw away an outbox the
// backend has not seen. The open fails, and works again once the other holder is done.
TEST_F(LocalDatabaseTest, BusyFileIsNotDeleted)
{
    expectOk(db.saveOutbox(array({R"({"op": "insert", "id": "m1"})"})));
    db.close();

    RawConnection other = raw();
    // The lock belongs to this connection, so it is held in a variable until the COMMIT. A
    // temporary from raw() would release it at the end of the line.
    ASSERT_EQ(other.exec(QStringLiteral("BEGIN EXCLUSIVE")), SQLITE_OK);
    LocalDatabase second;
    const Result<> busy = second.open(path, key, 50);
    // This is SQLite's own text for a busy database. The distinction matters for open(): a file
    // that is not a database gets replaced, a locked one must be left alone.
    EXPECT_EQ(busy.error(), QStringLiteral("database is locked"));
    EXPECT_FALSE(second.isOpen());
    ASSERT_EQ(other.exec(QStringLiteral("COMMIT")), SQLITE_OK);

    ASSERT_TRUE(second.open(path, key).ok());
    // The queued mutation comes back, which shows that the failed open neither deleted nor
    // recreated the file.
    EXPECT_EQ(second.load().value().outbox, array({R"({"op": "insert", "id": "m1"})"}));
}

TEST_F(LocalDatabaseTest, EmptyDatabaseLoadsAsEmptyResult)
{
    EXPECT_EQ(asJson(load()), kEmptyLoad);
}

TEST_F(LocalDatabaseTest, LoadGroupsRowsByTableInTextOrderOfIds)
{
    // Ids are text, so they sort character by character: "10" comes before "9" because '1' is less
    // than '9', and digits come before letters. The rows are saved in another order so that
    // insertion order cannot pass by accident.
    expectOk(db.saveRows(QStringLiteral("tasks"),
                         array({R"({"id": "b"})", R"({"id": "10"})", R"({"id": "9"})", R"({"id": "a"})"})));
    expectOk(db.saveRows(QStringLiteral("time_entries"), array({R"({"id": "e1", "duration_min": 5})"})));
    expectOk(db.saveRows(QStringLiteral("lists"), array({R"({"id": "x", "nested": {"k": [1, null]}})"})));
    // Deleting the last row of a table makes the table disappear from the loaded rows; it is not
    // reported with an empty list.
    expectOk(db.deleteRows(QStringLiteral("time_entries"), {QStringLiteral("e1")}));

    EXPECT_EQ(asJson(load()), jsonObject(R"({
        "rows": {
            "lists": [{"id": "x", "nested": {"k": [1, null]}}],
            "tasks": [{"id": "10"}, {"id": "9"}, {"id": "a"}, {"id": "b"}]
        },
        "outbox": [], "cursor": null, "userId": null})"));
}

TEST_F(LocalDatabaseTest, SavingAnExistingIdReplacesTheWholeRow)
{
    expectOk(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "a", "title": "alt", "done": true})"})));
    // The new row has no "done", and the loaded one must not have it either: a save does not merge
    // fields into the stored row.
    expectOk(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "a", "title": "neu"})"})));
    EXPECT_EQ(rowsOf(load()), jsonObject(R"({"tasks": [{"id": "a", "title": "neu"}]})"));
}

TEST_F(LocalDatabaseTest, TableNamesOutsideTheListAreRefusedAndNothingIsWritten)
{
    expectOk(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "keep"})"})));
    const QJsonObject before = asJson(load());

    // Matching is exact: a different case, a trailing space and the empty name all count as
    // unknown. The last name would delete all rows if it were pasted into a statement.
    const QString names[] = {QStringLiteral("notes"), QString(), QStringLiteral("Tasks"),
                             QStringLiteral("tasks "), QStringLiteral("tasks'; delete from rows; --")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QJsonArray rows = array({R"({"id": "x"})"});
        EXPECT_EQ(db.saveRows(name, rows).error(), QStringLiteral("unknown_table"));
        EXPECT_EQ(db.replaceTable(name, rows).error(), QStringLiteral("unknown_table"));
        // The id exists in "tasks", so a lenient match of "Tasks" or "tasks " would delete a real
        // row and show in the final comparison.
        EXPECT_EQ(db.deleteRows(name, {QStringLiteral("keep")}).error(), QStringLiteral("unknown_table"));
    }
    EXPECT_EQ(asJson(load()), before);
}

TEST_F(LocalDatabaseTest, BatchWithARowWithoutTextIdIsRefusedWhole)
{
    expectOk(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "old", "v": 1})"})));
    const QJsonObject before = asJson(load());

    const char* badRows[] = {R"({"id": 7})", R"({"title": "ohne id"})", R"({"id": null})",
                             R"({"id": {"x": 1}})"};
    for (const char* bad : badRows) {
        SCOPED_TRACE(bad);
        // The first row would be new, the third would overwrite a stored one.
        const QJsonArray rows = array({R"({"id": "new"})", bad, R"({"id": "old", "v": 2})"});
        EXPECT_EQ(db.saveRows(QStringLiteral("tasks"), rows).error(), QStringLiteral("row_without_id"));
        // For replaceTable the old rows must still be there as well, so the refusal may not leave
        // the table already cleared.
        EXPECT_EQ(db.replaceTable(QStringLiteral("tasks"), rows).error(), QStringLiteral("row_without_id"));
        EXPECT_EQ(asJson(load()), before);
    }
    // An element that is no object at all gets the same error as an object without an id, even
    // when it is a string that looks like one.
    QJsonArray notAnObject = array({R"({"id": "new"})"});
    notAnObject.append(QStringLiteral("new"));
    EXPECT_EQ(db.saveRows(QStringLiteral("tasks"), notAnObject).error(), QStringLiteral("row_without_id"));
    EXPECT_EQ(asJson(load()), before);
}

TEST_F(LocalDatabaseTest, DeleteRowsRemovesOnlyThoseIdsOfThatTable)
{
    expectOk(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "a"})", R"({"id": "b"})"})));
    expectOk(db.saveRows(QStringLiteral("lists"), array({R"({"id": "a"})"})));

    // An id that is not stored is no error, and the row "a" in "lists" shows that ids are scoped
    // to their table.
    expectOk(db.deleteRows(QStringLiteral("tasks"), {QStringLiteral("a"), QStringLiteral("never-stored")}));
    expectOk(db.deleteRows(QStringLiteral("clients"), {QStringLiteral("a")}));
    // An empty id list deletes nothing; it must not be read as "no restriction".
    expectOk(db.deleteRows(QStringLiteral("tasks"), {}));

    EXPECT_EQ(rowsOf(load()), jsonObject(R"({"lists": [{"id": "a"}], "tasks": [{"id": "b"}]})"));
}

TEST_F(LocalDatabaseTest, ReplaceTableSetsExactlyThatTable)
{
    expectOk(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "a"})", R"({"id": "b"})"})));
    expectOk(db.saveRows(QStringLiteral("projects"), array({R"({"id": "p"})"})));

    // One call covers all three outcomes: "a" is dropped, "b" gets new content and "c" is added,
    // while "projects" is untouched.
    expectOk(db.replaceTable(QStringLiteral("tasks"), array({R"({"id": "c"})", R"({"id": "b", "v": 2})"})));
    EXPECT_EQ(rowsOf(load()),
              jsonObject(R"({"projects": [{"id": "p"}], "tasks": [{"id": "b", "v": 2}, {"id": "c"}]})"));

    // Unlike an empty list in deleteRows, an empty list here clears the table, which then vanishes
    // from the loaded rows.
    expectOk(db.replaceTable(QStringLiteral("tasks"), {}));
    EXPECT_EQ(rowsOf(load()), jsonObject(R"({"projects": [{"id": "p"}]})"));
}

TEST_F(LocalDatabaseTest, SaveOutboxKeepsExactlyTheLastListInOrder)
{
    expectOk(db.saveOutbox(array({R"({"m": 1})", R"({"m": 2})", R"({"m": 3})"})));
    // The second list is shorter on purpose. Overwriting positions 0 and 1 without removing the
    // rest would leave {"m": 3} at the end.
    expectOk(db.saveOutbox(array({R"({"m": "b"})", R"({"m": "a"})"})));
    EXPECT_EQ(load().outbox, array({R"({"m": "b"})", R"({"m": "a"})"}));
    // Positions restart at 0 with each save. The inner select fixes the order in which
    // group_concat receives them.
    EXPECT_EQ(
        raw().scalar(QStringLiteral("select group_concat(pos) from (select pos from outbox order by pos)")),
        QStringLiteral("0,1"));

    expectOk(db.saveOutbox({}));
    EXPECT_EQ(load().outbox, QJsonArray());
}

TEST_F(LocalDatabaseTest, CursorIsStoredAsDecimalTextAndLoadedAsNumber)
{
    // The extremes would lose digits if they passed through a double, which is exact only up to
    // 2^53. The null comes last so that it has to clear a stored value.
    const std::optional<qint64> cursors[] = {
        42, -7, 0, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), std::nullopt};
    RawConnection file = raw();
    for (const auto cursor : cursors) {
        SCOPED_TRACE(cursor ? std::to_string(*cursor) : "null");
        expectOk(db.setCursor(cursor));
        // scalar() gives nullopt both for an absent row and for a NULL value, so either way of
        // storing "no cursor" satisfies this.
        EXPECT_EQ(file.scalar(QStringLiteral("select value from meta where key = 'cursor'")),
                  cursor ? std::optional(QString::number(*cursor)) : std::nullopt);
        EXPECT_EQ(load().cursor, cursor);
    }
}

TEST_F(LocalDatabaseTest, StoredCursorTextThatIsNotAWholeNumberLoadsAsNull)
{
    struct Case {
        const char* stored;
        std::optional<qint64> loaded;
    };
    // Accepted are one optional sign followed by ASCII digits, within the 64-bit range.
    // 9223372036854775808 is one above the maximum and becomes null instead of wrapping, while the
    // same digits with a minus sign are the exact minimum.
    const Case cases[] = {
        {"12", 12},
        {"+5", 5},
        {"-0", 0},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"12a", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"--1", std::nullopt},
        {"1e3", std::nullopt},
        {"0x1F", std::nullopt},
        {"4.0", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"١٢", std::nullopt}, // Arabic-Indic digits
    };
    RawConnection file = raw();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(file.exec(QStringLiteral("insert or replace into meta values ('cursor', '%1')")
                                .arg(QString::fromUtf8(c.stored))),
                  SQLITE_OK);
        // load() also expects success, so an unusable cursor costs only the cursor and does not
        // fail the whole load as broken JSON does.
        EXPECT_EQ(load().cursor, c.loaded);
    }
}

TEST_F(LocalDatabaseTest, ResetEmptiesEverythingAndRecordsTheOwner)
{
    expectOk(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "a"})"})));
    expectOk(db.saveOutbox(array({R"({"m": 1})"})));
    expectOk(db.setCursor(9));

    expectOk(db.reset(QStringLiteral("user-1")));
    EXPECT_EQ(asJson(load()),
              jsonObject(R"({"rows": {}, "outbox": [], "cursor": null, "userId": "user-1"})"));

    // Without an owner the reset must also remove the earlier user id, which brings the database
    // back to the state of a new one.
    expectOk(db.reset(std::nullopt));
    EXPECT_EQ(asJson(load()), kEmptyLoad);
}

TEST_F(LocalDatabaseTest, StoredTextThatIsNotJsonFailsTheWholeLoad)
{
    const char* broken = R"({"id":"a",)";
    // The expected message is taken from Qt's parser for the same text, so the test does not
    // depend on Qt's wording.
    QJsonParseError expected;
    QJsonDocument::fromJson(broken, &expected);

    const char* updates[] = {"update rows set data = '%1'", "update outbox set mutation = '%1'"};
    RawConnection file = raw();
    for (const char* update : updates) {
        SCOPED_TRACE(update);
        // Saving again in the second round overwrites the row broken in the first one. Otherwise
        // the load would fail on that row and the outbox case would prove nothing.
        expectOk(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "a"})"})));
        expectOk(db.saveOutbox(array({R"({"m": 1})"})));
        ASSERT_EQ(file.exec(QString::fromUtf8(update).arg(QString::fromUtf8(broken))), SQLITE_OK);

        const Result<LocalCache> r = db.load();
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error(), expected.errorString());
    }
}

// A statement failing in the middle of a write (here a trigger standing in for a full
// disk or an I/O error) leaves exactly what was stored before, and the connection is
// usable again afterwards.
TEST_F(LocalDatabaseTest, FailedWriteLeavesThePreviousContent)
{
    expectOk(db.reset(QStringLiteral("user-1")));
    expectOk(
        db.saveRows(QStringLiteral("tasks"), array({R"({"id": "a", "v": 1})", R"({"id": "b", "v": 1})"})));
    expectOk(db.saveOutbox(array({R"({"m": 1})", R"({"m": 2})"})));
    expectOk(db.setCursor(5));
    const QJsonObject before = asJson(load());

    struct Case {
        const char* name;
        const char* trigger;
        std::function<Result<>(LocalDatabase&)> write;
    };
    // Each trigger fires after part of the write has been done: "a" is already updated, the old
    // rows are already cleared, "a" is already deleted, or position 0 is already filled. Without a
    // rollback that part would remain visible.
    const Case cases[] = {
        {"saveRows", "before insert on rows when new.id = 'boom'",
         [](LocalDatabase& db) {
             return db.saveRows(QStringLiteral("tasks"),
                                array({R"({"id": "a", "v": 2})", R"({"id": "boom"})"}));
         }},
        {"replaceTable", "before insert on rows when new.id = 'boom'",
         [](LocalDatabase& db) {
             return db.replaceTable(QStringLiteral("tasks"), array({R"({"id": "c"})", R"({"id": "boom"})"}));
         }},
        {"deleteRows", "before delete on rows when old.id = 'b'",
         [](LocalDatabase& db) {
             return db.deleteRows(QStringLiteral("tasks"), {QStringLiteral("a"), QStringLiteral("b")});
         }},
        {"saveOutbox", "before insert on outbox when new.pos = 1",
         [](LocalDatabase& db) {
             return db.saveOutbox(array({R"({"m": "x"})", R"({"m": "y"})"}));
         }},
        {"reset", "before insert on meta when new.key = 'user_id'",
         [](LocalDatabase& db) { return db.reset(QStringLiteral("user-2")); }},
    };
    RawConnection file = raw();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // raise(abort) undoes just the failing statement and leaves the surrounding transaction
        // open with its earlier changes, so the rollback has to come from LocalDatabase itself.
        ASSERT_EQ(file.exec(QStringLiteral("create trigger boom %1 begin select raise(abort, 'boom'); end")
                                .arg(QString::fromUtf8(c.trigger))),
                  SQLITE_OK);
        EXPECT_EQ(c.write(db).error(), QStringLiteral("boom"));
        // Dropping the trigger needs the write lock, so this would fail too if the failed write
        // had left its transaction open on the other connection.
        ASSERT_EQ(file.exec(QStringLiteral("drop trigger boom")), SQLITE_OK);

        EXPECT_EQ(asJson(load()), before);
        // Nothing of the failed write is still pending in an open transaction.
        expectOk(db.saveRows(QStringLiteral("clients"), array({R"({"id": "probe"})"})));
        // Removes the probe row so that the snapshot is valid again for this comparison and for
        // the next case.
        expectOk(db.deleteRows(QStringLiteral("clients"), {QStringLiteral("probe")}));
        EXPECT_EQ(asJson(load()), before);
    }
}

// The disk fills up in the middle of a write: the file may grow no further (the process's
// file size limit stands in for a full disk, so the failure comes from the operating
// system, as a real one would). The write fails whole, the rows and the outbox stay as they
// were, and once there is room again the next write goes through.
TEST_F(LocalDatabaseTest, AFullDiskFailsTheWriteAndKeepsTheContent)
{
    expectOk(db.reset(QStringLiteral("user-1")));
    expectOk(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "a", "v": 1})"})));
    expectOk(db.saveOutbox(array({R"({"m": 1})"})));
    const QJsonObject before = asJson(load());

    QJsonArray big;
    // 200 rows of 2000 characters are about 400,000 characters, far more than the small file can
    // take in without growing.
    for (int i = 0; i < 200; ++i)
        big.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("big-%1").arg(i)},
                               {QStringLiteral("text"), QString(2000, QChar(u'x'))}});
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write call
    // returns an error that SQLite can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
    rlimit full = saved;
    // Just the soft limit is lowered, to the present file size. The hard limit stays, since an
    // unprivileged process could not raise the soft one back above it.
    full.rlim_cur = rlim_t(QFileInfo(path).size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    // Both results are kept and checked after the limit is lifted. It applies to every file the
    // process writes, and a fatal assertion here would return with the limit still in force for
    // later tests.
    const Result<> rows = db.saveRows(QStringLiteral("tasks"), big);
    QJsonArray longOutbox;
    for (int i = 0; i < 200; ++i)
        longOutbox.append(QJsonObject{{QStringLiteral("m"), i}, {QStringLiteral("pad"), QString(2000, QChar(u'y'))}});
    const Result<> outbox = db.saveOutbox(longOutbox);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(rows.ok()) << "the rows were written past a full disk";
    EXPECT_FALSE(outbox.ok()) << "the outbox was written past a full disk";
    EXPECT_EQ(asJson(load()), before);
    expectOk(db.saveRows(QStringLiteral("tasks"), big));
    expectOk(db.saveOutbox(longOutbox));
    const LocalCache after = load();
    // The 200 new rows plus the row "a" from the start. The outbox has exactly 200 entries because
    // saving replaces the old one.
    EXPECT_EQ(after.rows.value(QStringLiteral("tasks")).size(), 201);
    EXPECT_EQ(after.outbox.size(), 200);
}

// Another process holding the write lock makes the write fail after the busy wait; the
// earlier content stays and the next write goes through.
TEST_F(LocalDatabaseTest, WriteRefusedByALockChangesNothing)
{
    db.close();
    ASSERT_TRUE(db.open(path, key, 50).ok());
    expectOk(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "a"})"})));
    const QJsonObject before = asJson(load());

    RawConnection other = raw();
    // BEGIN IMMEDIATE takes the write lock without changing anything, so whatever differs
    // afterwards would come from the refused save.
    ASSERT_EQ(other.exec(QStringLiteral("BEGIN IMMEDIATE")), SQLITE_OK);
    EXPECT_EQ(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "b"})", R"({"id": "c"})"})).error(),
              QStringLiteral("database is locked"));
    ASSERT_EQ(other.exec(QStringLiteral("COMMIT")), SQLITE_OK);

    EXPECT_EQ(asJson(load()), before);
    expectOk(db.saveRows(QStringLiteral("tasks"), array({R"({"id": "b"})"})));
    // Two rows are "a" and the "b" just saved; "c" was part of the refused batch alone and must
    // not turn up later.
    EXPECT_EQ(load().rows.value(QStringLiteral("tasks")).size(), 2);
}
