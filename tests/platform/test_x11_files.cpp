// The X11 platform's file-based services: known folders and the autostart entry. They
// need no display.
#include "kelu/buildconfig.h"
#include "platform/x11/X11Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kelu::platform::X11Platform;

namespace
{

// Reads an Exec value back the way a desktop session does: desktop-file string escapes
// first, then the quoting of Exec; answers the single argument, or "<...>" on a value
// that is not exactly one quoted argument.
QString execArgument(const QString& value)
{
    // First of two passes, which must stay apart because a backslash is escaped in both layers. A
    // dollar sign in the path is stored as two backslashes and the sign; this pass leaves one
    // backslash and the sign, the second only the sign. A backslash in the path is stored as four,
    // then read as two, then one.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar n = value[++i];
            unescaped += n == u's'   ? QChar(u' ')
                         : n == u'n' ? QChar(u'\n')
                         : n == u't' ? QChar(u'\t')
                         : n == u'r' ? QChar(u'\r')
                                     : n;
        } else {
            unescaped += value[i];
        }
    }
    // The length check matters for a lone quote character, which both starts and ends with a
    // quote.
    if (unescaped.size() < 2 || !unescaped.startsWith(u'"') || !unescaped.endsWith(u'"'))
        return "<not quoted>";
    QString arg;
    for (qsizetype i = 1; i < unescaped.size() - 1; ++i) {
        const QChar c = unescaped[i];
        if (c == u'\\') {
            // Stepping ahead stays within the string, since the loop stops before the closing
            // quote and there is at least that one character left.
            const QChar n = unescaped[++i];
            // Inside quotes only these four characters may follow a backslash.
            if (n != u'"' && n != u'`' && n != u'$' && n != u'\\')
                return "<bad escape>";
            arg += n;
        } else if (c == u'"' || c == u'`' || c == u'$') {
            return "<unescaped reserved character>";
        } else if (c == u'%') {
            // A doubled percent sign stands for one; a single one would start a field code such as
            // %f, which the desktop replaces when it launches the program.
            if (unescaped[++i] != u'%')
                return "<field code>";
            arg += c;
        } else {
            arg += c;
        }
    }
    return arg;
}

QString readText(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty text, so callers that need the file have to
    // check for that.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeText(const QString& path, const QString& text)
{
    // Opening a file for writing does not create its folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failure here is recorded but leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(text.toUtf8());
}

TEST(DesktopExecValue, QuotesThePathAsOneArgument)
{
    // The expected values are raw strings and show exactly what is stored. In the last one, \n is
    // a backslash and the letter n, not a line break.
    const struct {
        QString path;
        QString value;
    } cases[] = {
        {"/usr/bin/kelu-widget", R"("/usr/bin/kelu-widget")"},
        {"/opt/Kelu Widget/kelu", R"("/opt/Kelu Widget/kelu")"},
        {"/home/a$b/kelu", R"("/home/a\\$b/kelu")"},
        {"/home/\"q\"/kelu", R"("/home/\\"q\\"/kelu")"},
        {"/home/`x`/kelu", R"("/home/\\`x\\`/kelu")"},
        {"/home/back\\slash/kelu", R"("/home/back\\\\slash/kelu")"},
        {"/home/100%/kelu", R"("/home/100%%/kelu")"},
        {"/home/it's; (x) & y|z/kelu", R"("/home/it's; (x) & y|z/kelu")"},
        {"/home/line\nbreak/kelu", R"("/home/line\nbreak/kelu")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString value = X11Platform::desktopExecValue(c.path);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(execArgument(value), c.path);
        // A real line break would end the Exec line and let the rest of the path be read as a line
        // of its own.
        EXPECT_FALSE(value.contains(u'\n'));
    }
}

// Points the XDG folders and HOME at a temporary folder for one test.
class X11Files : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // All three are saved before the first is changed. Whether a variable was set is kept
        // apart from its value, because qgetenv gives an empty value both for an unset variable
        // and for an empty one.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        home = tmp.filePath("home");
        config = tmp.filePath("config");
        // Only the home folder is created. The configuration folder does not exist at first, which
        // lets a test put a plain file in its place.
        QDir().mkpath(home);
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", tmp.filePath("data").toUtf8());
        entry = config + "/autostart/" + kelu::build::kAppId + ".desktop";
    }
    void TearDown() override
    {
        // If SetUp stopped at its first check, the list is empty and the environment is left as it
        // was.
        for (const auto& s : saved) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> saved;
    QTemporaryDir tmp;
    QString home;
    QString config;
    QString entry;
    // Built before SetUp changes the environment, so the tests also rely on the folders being
    // looked up at the time of each call and not remembered from construction.
    X11Platform platform;
};

TEST_F(X11Files, AppDataFoldersAreTheXdgBaseFolders)
{
    EXPECT_EQ(platform.roamingAppDataDir(), config);
    EXPECT_EQ(platform.localAppDataDir(), tmp.filePath("data"));
}

TEST_F(X11Files, DownloadsFolderFollowsTheUserDirs)
{
    const struct {
        const char* what;
        QString userDirs; // empty: no user-dirs.dirs file
        QString expected; // relative to HOME unless absolute
        bool found;
    } cases[] = {
        {"no user-dirs file", {}, "Downloads", true},
        {"under home", "XDG_DOWNLOAD_DIR=\"$HOME/Heruntergeladen\"\n", "Heruntergeladen", true},
        {"absolute", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"/srv/fetch\"\n", "/srv/fetch",
         true},
        {"turned off (home itself)", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", {}, false},
        {"turned off without slash", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is shared by all cases of this test, so the file of the previous case has to
        // go first.
        QFile::remove(config + "/user-dirs.dirs");
        if (!c.userDirs.isEmpty())
            writeText(config + "/user-dirs.dirs", c.userDirs);
        const auto r = platform.downloadsDir();
        if (c.found) {
            EXPECT_TRUE(r.ok()) << r.error.toStdString();
            // QDir::filePath returns an absolute path unchanged: "/srv/fetch" stays itself, while
            // "Downloads" is placed below the temporary home.
            EXPECT_EQ(r.path, QDir(home).filePath(c.expected));
        } else {
            // A downloads folder set to the home folder itself counts as none, with or without the
            // final slash.
            EXPECT_FALSE(r.ok());
            EXPECT_EQ(r.error, "kein Downloads-Ordner");
            EXPECT_TRUE(r.path.isEmpty());
        }
    }
}

TEST_F(X11Files, AutostartEntryIsWrittenReadBackAndRemoved)
{
    // A missing entry is a normal state: switched off, without an error.
    auto state = platform.autostartEnabled();
    EXPECT_TRUE(state.ok());
    EXPECT_FALSE(state.value);

    state = platform.setAutostartEnabled(true);
    ASSERT_TRUE(state.ok()) << state.error.toStdString();
    EXPECT_TRUE(state.value);
    EXPECT_EQ(X11Platform::autostartEntryPath(), entry);
    const QStringList lines = readText(entry).split(u'\n', Qt::SkipEmptyParts);
    // Also catches an entry that was never written, before first() is called on an empty list.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "[Desktop Entry]");
    EXPECT_TRUE(lines.contains("Type=Application"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Name=") + kelu::build::kProductName));
    const auto exec =
        std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("Exec="); });
    ASSERT_NE(exec, lines.end());
    // Skips the five characters of "Exec=" and undoes the quoting, so the test holds wherever the
    // test program lies, even below a path with blanks.
    EXPECT_EQ(execArgument(exec->mid(5)), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(QDir::isAbsolutePath(QCoreApplication::applicationFilePath()));
    EXPECT_TRUE(platform.autostartEnabled().value);

    state = platform.setAutostartEnabled(false);
    ASSERT_TRUE(state.ok()) << state.error.toStdString();
    EXPECT_FALSE(state.value);
    EXPECT_FALSE(QFileInfo::exists(entry));
    state = platform.setAutostartEnabled(false);
    EXPECT_TRUE(state.ok()) << "switching off what is off is no error";
    EXPECT_FALSE(state.value);
}

TEST_F(X11Files, AutostartStateReadsHidden)
{
    // Hidden counts only inside the [Desktop Entry] group and outside comments, and blanks around
    // the equals sign are allowed. An entry without the key is on.
    const struct {
        const char* what;
        QString text;
        bool enabled;
    } cases[] = {
        {"plain entry", "[Desktop Entry]\nType=Application\nExec=/x\n", true},
        {"hidden", "[Desktop Entry]\nType=Application\nHidden=true\nExec=/x\n", false},
        {"hidden with blanks", "# a comment\n[Desktop Entry]\nHidden = true\n", false},
        {"hidden false", "[Desktop Entry]\nHidden=false\n", true},
        {"hidden in another group", "[Desktop Entry]\nExec=/x\n[Desktop Action x]\nHidden=true\n", true},
        {"commented out", "[Desktop Entry]\n#Hidden=true\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening for writing empties the file, so nothing of the previous case remains.
        writeText(entry, c.text);
        const auto state = platform.autostartEnabled();
        EXPECT_TRUE(state.ok());
        EXPECT_EQ(state.value, c.enabled);
    }
    // Switching on replaces an entry the user hid.
    writeText(entry, "[Desktop Entry]\nHidden=true\n");
    const auto state = platform.setAutostartEnabled(true);
    EXPECT_TRUE(state.ok());
    EXPECT_TRUE(state.value);
    // The key has to be gone altogether, not just set to false.
    EXPECT_FALSE(readText(entry).contains("Hidden"));
}

TEST_F(X11Files, AutostartFailuresCarryTheFileSystemMessage)
{
    // The configuration folder is a plain file: nothing can be created below it.
    writeText(config, "not a folder");
    // Fails for every user, root included, which a folder made read-only through its permissions
    // would not.
    const auto state = platform.setAutostartEnabled(true);
    EXPECT_FALSE(state.ok());
    EXPECT_FALSE(state.error.isEmpty());
    EXPECT_FALSE(state.value);
    // The failed attempt must not replace or empty the file that was in the way.
    EXPECT_EQ(readText(config), "not a folder");

    // An entry that cannot be removed: the path is a folder with something in it.
    QFile::remove(config);
    // Removing a file does not work on a folder, and removing a folder works only when it is
    // empty, so the subfolder blocks both.
    QDir().mkpath(entry + "/inside");
    const auto off = platform.setAutostartEnabled(false);
    EXPECT_FALSE(off.ok());
    EXPECT_FALSE(off.error.isEmpty());
}

} // namespace
