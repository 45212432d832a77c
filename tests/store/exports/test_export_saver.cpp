/*
 * Checks that an export becomes a new file in the Downloads folder and that existing data is never
 * replaced. The fixture gives ExportSaver two callbacks: one answers where Downloads is, the other
 * shows the finished file and returns a coroutine. A save goes through the name check, the folder
 * lookup, the write under a free name and the reveal, and the tests change one of these at a time.
 * Files are real and lie in a temporary folder, so the directory listings also catch leftovers.
 */
#include "store/exports/ExportSaver.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace kelu;
using services::Result;
using store::ExportSaver;

namespace
{

// Holds a reveal open until the test lets it finish.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    // Signals need code generated by moc. As the class lives in a .cpp file, that code is included
    // at the end of the file.
    void opened();
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // The marker keeps a missing file from looking like an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Returns void because ASSERT needs it; a failure ends this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(data);
}

// Lists hidden entries and, through System, links that lead nowhere, so a forgotten temporary file
// shows up. Sorted by name, so that lists can be compared.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                               QDir::Name);
}

class ExportSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Not created: the saver has to make the folder chain itself.
        downloads = tmp.filePath(QStringLiteral("home/user/Downloads"));
        // A folder and an error text; an empty text means the lookup worked.
        lookup = {downloads, {}};
        // Both lambdas read lookup and reveal through this at the time of the call, so a test can
        // exchange them after SetUp.
        saver = std::make_unique<ExportSaver>(
            [this] {
                // qApp lives on the GUI thread, so its thread is the one to compare with.
                lookupOnGuiThread = QThread::currentThread() == qApp->thread();
                return lookup;
            },
            [this](QString path) {
                revealed.append(path);
                revealOnGuiThread = QThread::currentThread() == qApp->thread();
                return reveal(path);
            });
    }

    // Waits for the answer to the save, which may come before the reveal has finished.
    Result<QString> save(const QString& fileName, const QString& contents = QStringLiteral("a;b\n"))
    {
        return test::await(saver->exportSave(fileName, contents));
    }

    QString inDownloads(const QString& name) const { return QDir(downloads).filePath(name); }

    QTemporaryDir tmp;
    QString downloads;
    // What the lookup callback answers next.
    ExportSaver::Folder lookup;
    bool lookupOnGuiThread = false;
    // Shows the file without delay or complaint unless a test puts in something else.
    std::function<QCoro::Task<bool>(QString)> reveal = [](QString) -> QCoro::Task<bool> { co_return true; };
    QStringList revealed;
    bool revealOnGuiThread = false;
    // Declared last and so destroyed first, while the members its callbacks use still exist.
    std::unique_ptr<ExportSaver> saver;
};

TEST_F(ExportSave, NameRules)
{
    // The accepted names consist of lower-case ASCII letters, digits, hyphens and single dots,
    // have a base that neither starts nor ends with a dot, end in .csv or .json and take at most
    // 80 bytes with the extension. 76 letters plus ".csv" make 80 and pass, 77 do not.
    const struct {
        QString name;
        bool accepted;
    } cases[] = {
        {"zeiterfassung-2026-01-31.csv", true},
        {"time-tracking-2026-01-31.csv", true},
        {"kelu-task-export-2026-01-31.json", true},
        {"a.b.csv", true},
        {"x.csv.json", true},
        {"-.csv", true},
        {QString(76, u'a') + ".csv", true},  // exactly 80 bytes
        {QString(77, u'a') + ".csv", false}, // 81 bytes
        {QString(75, u'a') + ".json", true}, // 80 bytes with the longer extension
        {"Report.csv", false},
        {"my_file.csv", false},
        {"my file.csv", false},
        {"a..csv", false},
        {"a...json", false},
        {".csv", false},
        {".json", false},
        {".hidden.csv", false},
        {"file.txt", false},
        {"file.CSV", false},
        {"csv", false},
        {"file.csv.txt", false},
        {"file.csvx", false},
        {"", false},
        {QStringLiteral("zeiterfassung-m\u00e4rz.csv"), false},
        {QStringLiteral("\u00e4.csv"), false},
        {"sub/x.csv", false},
        {"../x.csv", false},
        {"/tmp/x.csv", false},
        {"sub\\x.csv", false},
        {"x\n.csv", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Asks the rule and the save separately, so a save that skipped the check would be
        // noticed.
        EXPECT_EQ(ExportSaver::isValidName(c.name), c.accepted);
        const Result<QString> r = save(c.name);
        if (c.accepted) {
            EXPECT_TRUE(r.ok()) << r.error().toStdString();
            EXPECT_EQ(r.value(), inDownloads(c.name));
        } else {
            // A fixed code and not a system message, so a refused name can be told from a failed
            // write.
            EXPECT_EQ(r.error(), "invalid_name");
        }
    }
    // Refused names wrote nothing, anywhere under the temporary folder.
    QStringList accepted;
    // The folder has to hold exactly the accepted names, each without a number, as no name occurs
    // twice.
    for (const auto& c : cases)
        if (c.accepted)
            accepted << c.name;
    // The listing is sorted by name, so the expected list has to be as well.
    accepted.sort();
    EXPECT_EQ(entries(downloads), accepted);
    // A name with a path in it, such as "../x.csv", would have left something beside these
    // folders.
    EXPECT_EQ(entries(tmp.path()), QStringList{"home"});
    EXPECT_EQ(entries(tmp.filePath("home/user")), QStringList{"Downloads"});
}

TEST_F(ExportSave, WritesTheTextUnchangedIntoANewFolderChainAndShowsIt)
{
    // Mixes both kinds of line end with an umlaut, the euro sign and a character that takes two
    // UTF-16 units, so a text-mode write or a one-byte encoding would change the bytes.
    const QString text =
        QStringLiteral("Datum;Aufgabe;Dauer\r\n2026-01-31;\u00c4rger \u20ac;\U0001F600\n\"q\";\t\n");
    const Result<QString> r = save("zeiterfassung-2026-01-31.csv", text);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    const QString path = inDownloads("zeiterfassung-2026-01-31.csv");
    EXPECT_EQ(r.value(), path);
    EXPECT_EQ(readAll(path), text.toUtf8()) << "UTF-8, no byte-order mark, line ends untouched";
    EXPECT_EQ(revealed, QStringList{path});
    // Both flags start as false, so these also show that the callbacks ran.
    EXPECT_TRUE(lookupOnGuiThread);
    EXPECT_TRUE(revealOnGuiThread);
}

TEST_F(ExportSave, EmptyContentsWriteAnEmptyFile)
{
    // A null string is saved like an empty one.
    const Result<QString> r = save("kelu-task-export-2026-01-31.json", QString());
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    QFileInfo info(r.value());
    // Size 0 is also reported for a missing file, hence the check that there is one.
    EXPECT_TRUE(info.isFile());
    EXPECT_EQ(info.size(), 0);
}

TEST_F(ExportSave, TakenNamesGetTheFirstFreeNumber)
{
    // Numbering starts at 2 and takes the first gap: with "x.csv" and "x (3).csv" present the
    // result is "x (2).csv". The number goes before the last extension, so "a.b.csv" becomes "a.b
    // (2).csv".
    const struct {
        const char* what;
        // A trailing slash asks for a folder instead of a file.
        QStringList present;
        QString name;
        QString written;
    } cases[] = {
        {"free", {}, "x.csv", "x.csv"},
        {"taken once", {"x.csv"}, "x.csv", "x (2).csv"},
        {"taken twice", {"x.csv", "x (2).csv"}, "x.csv", "x (3).csv"},
        {"gap", {"x.csv", "x (3).csv"}, "x.csv", "x (2).csv"},
        {"only numbered present", {"x (2).csv"}, "x.csv", "x.csv"},
        {"json keeps its extension",
         {"kelu-task-export-2026-01-31.json"},
         "kelu-task-export-2026-01-31.json",
         "kelu-task-export-2026-01-31 (2).json"},
        {"dots in the base", {"a.b.csv"}, "a.b.csv", "a.b (2).csv"},
        {"a folder counts as taken", {"folder.csv/"}, "folder.csv", "folder (2).csv"},
        // Windows opens a device for these, whatever the extension.
        {"device name", {}, "con.csv", "con (2).csv"},
        {"device name with number", {}, "com1.json", "com1 (2).json"},
        {"not a device name", {}, "console.csv", "console.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the files of the round before, which would otherwise count as taken.
        QDir(downloads).removeRecursively();
        for (const QString& p : c.present) {
            if (p.endsWith('/'))
                QDir().mkpath(inDownloads(p));
            else
                writeFile(inDownloads(p), "old " + p.toUtf8());
        }
        const Result<QString> r = save(c.name, "new");
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_EQ(r.value(), inDownloads(c.written));
        EXPECT_EQ(readAll(inDownloads(c.written)), "new");
        for (const QString& p : c.present) {
            if (!p.endsWith('/')) {
                EXPECT_EQ(readAll(inDownloads(p)), "old " + p.toUtf8())
                    << "never overwritten: " << p.toStdString();
            }
        }
    }
}

// A link at the target name that leads nowhere looks free to a plain existence check;
// writing through it would create a file outside the Downloads folder.
TEST_F(ExportSave, NeverWritesThroughALinkThatAppearedAtTheName)
{
    // The folder outside exists and the file does not, so a write through the link would succeed
    // and leave the file there.
    const QString outside = tmp.filePath("outside/planted.csv");
    QDir().mkpath(tmp.filePath("outside"));
    QDir().mkpath(downloads);
    ASSERT_TRUE(QFile::link(outside, inDownloads("x.csv")));

    const Result<QString> r = save("x.csv", "secret");
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    // The link counts as a taken name, although its target does not exist.
    EXPECT_EQ(r.value(), inDownloads("x (2).csv"));
    EXPECT_EQ(readAll(inDownloads("x (2).csv")), "secret");
    EXPECT_FALSE(QFileInfo::exists(outside));
}

TEST_F(ExportSave, SavesAtTheSameTimeGetDistinctFiles)
{
    constexpr int kCount = 8;
    // QCoro tasks start running when they are called, so all eight saves are under way before the
    // first is awaited.
    std::vector<QCoro::Task<Result<QString>>> calls;
    for (int i = 0; i < kCount; ++i)
        calls.push_back(saver->exportSave("x.csv", QString::number(i)));
    QSet<QString> paths;
    for (int i = 0; i < kCount; ++i) {
        const Result<QString> r = test::await(std::move(calls[i]));
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        // Each answer has to name the file with that call's own text; distinct paths alone would
        // not show a mix-up.
        EXPECT_EQ(readAll(r.value()), QByteArray::number(i));
        paths.insert(r.value());
    }
    EXPECT_EQ(paths.size(), kCount);
    // As many files as calls, so no abandoned attempt is left behind.
    EXPECT_EQ(entries(downloads).size(), kCount);
}

TEST_F(ExportSave, FolderFailuresReturnTheSystemMessageAndWriteNothing)
{
    writeFile(tmp.filePath("plain-file"), "not a folder");
    const struct {
        const char* what;
        ExportSaver::Folder lookup;
        // The text of a file-system error depends on the system, so those cases ask just for a
        // message that is not empty.
        QString error; // empty: any message of the file system
    } cases[] = {
        {"no Downloads folder", {{}, "Der Ordner wurde nicht gefunden."}, "Der Ordner wurde nicht gefunden."},
        {"Downloads is a file", {tmp.filePath("plain-file"), {}}, {}},
        {"a file in the chain", {tmp.filePath("plain-file/Downloads"), {}}, {}},
        {"relative folder", {"Downloads", {}}, "kein Downloads-Ordner"},
        {"empty answer", {{}, {}}, "kein Downloads-Ordner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The saver's callback reads this member at the next save.
        lookup = c.lookup;
        const Result<QString> r = save("x.csv");
        ASSERT_FALSE(r.ok());
        if (c.error.isEmpty()) {
            EXPECT_FALSE(r.error().isEmpty());
            // The name is fine here; the failure must not be blamed on it.
            EXPECT_NE(r.error(), "invalid_name");
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
    }
    // The file that stood in the way of the folder keeps its contents.
    EXPECT_EQ(readAll(tmp.filePath("plain-file")), "not a folder");
    EXPECT_EQ(entries(tmp.path()), QStringList{"plain-file"});
    // Had the relative folder been used, it would have been resolved against the working directory
    // of the process.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("Downloads/x.csv")));
    // A file that was not written is not shown.
    EXPECT_TRUE(revealed.isEmpty());
}

// Tests run as root, where permissions do not fail a write; a file-size limit does.
TEST_F(ExportSave, AFailedWriteReturnsTheSystemMessageAndLeavesNoPartialFile)
{
    QDir().mkpath(downloads);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Lowers the soft limit alone; the hard one stays, so the old value can be set again.
    limited.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // 1000 bytes against a limit of 16, so the write fails partway and not at the opening of the
    // file.
    const Result<QString> r = save("x.csv", QString(1000, u'z'));
    // Put back before the first check, since the limit holds for the whole process and a failing
    // ASSERT would return with it in place.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().isEmpty());
    // Neither the target nor a temporary file remains.
    EXPECT_EQ(entries(downloads), QStringList{});
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(ExportSave, AFailingRevealDoesNotFailTheSave)
{
    const struct {
        const char* what;
        std::function<QCoro::Task<bool>(QString)> reveal;
    } cases[] = {
        {"refused", [](QString) -> QCoro::Task<bool> { co_return false; }},
        {"threw",
         [](QString) -> QCoro::Task<bool> {
             // The co_return below is never reached, but it makes the lambda a coroutine. The
             // exception therefore surfaces when the task is awaited and not at the call itself.
             throw std::runtime_error("no file manager");
             co_return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reveal = c.reveal;
        revealed.clear();
        const Result<QString> r = save("x.csv");
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        // The second round finds x.csv taken and gets "x (2).csv", so the path is compared with
        // the answer and not with a fixed name.
        EXPECT_EQ(revealed, QStringList{r.value()});
        EXPECT_TRUE(QFileInfo(r.value()).isFile());
    }
}

// A file manager that takes its time to come up must not hold back the answer.
TEST_F(ExportSave, TheAnswerDoesNotWaitForTheFileManager)
{
    Gate gate;
    bool revealFinished = false;
    // Records when it gets past the gate. It refers to locals of this test, so it has to finish
    // before the test ends.
    reveal = [&](QString) -> QCoro::Task<bool> {
        co_await qCoro(&gate, &Gate::opened);
        revealFinished = true;
        co_return true;
    };
    const Result<QString> r = save("x.csv");
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(revealed.size(), 1);
    // The answer is here while the reveal, already begun, still waits at the gate.
    EXPECT_FALSE(revealFinished);
    gate.open();
    // Lets the reveal run to its end, which also shows that it was not dropped once the answer was
    // out.
    EXPECT_TRUE(test::spinUntil([&] { return revealFinished; }));
}

// The shell may end while a save is on the worker; the save still lands and is shown.
TEST_F(ExportSave, ASaveInProgressDoesNotNeedTheSaverAnyMore)
{
    // The call starts the save at once; the task is kept so the answer can be awaited later.
    QCoro::Task<Result<QString>> saving = saver->exportSave("x.csv", "late");
    // From here on the running save cannot rely on members of the saver. The callbacks reach into
    // the fixture, which is still alive.
    saver.reset();
    const Result<QString> r = test::await(std::move(saving));
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(readAll(r.value()), "late");
    // The file is shown even though the saver has been destroyed.
    EXPECT_EQ(revealed, QStringList{r.value()});
}

} // namespace

#include "test_export_saver.moc"
