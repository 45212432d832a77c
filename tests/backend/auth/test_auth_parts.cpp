// The smaller pieces of the auth service: address normalisation, sealed secrets, QR codes and
// the local mail folder.
#include "auth/EmailAddress.h"
#include "auth/Mailer.h"
#include "auth/QrSvg.h"
#include "auth/SecretBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace kelu::backend;

TEST(EmailAddress, NormalisesAndValidates)
{
    struct Case {
        QString input;
        std::optional<QString> expected;
    };
    // Accepted input comes back trimmed and in lower case, the rest as nullopt. The limits are
    // tested from both sides: 64 characters before the @ pass and 65 do not. For the whole
    // address, 2 + 3·63 + 3 dots + 57 + 3 gives 254 and passes; one more letter gives 255 and
    // fails. The line break inside an address must be refused, not trimmed, since it would start a
    // new mail header.
    const Case cases[] = {
        {"  Anna.Berg@Example.COM ", "anna.berg@example.com"},
        {"a+tag@sub.example.de", "a+tag@sub.example.de"},
        {"o'neil@example.ie", "o'neil@example.ie"},
        {"", std::nullopt},
        {"anna", std::nullopt},
        {"anna@localhost", std::nullopt},
        {"anna@@example.com", std::nullopt},
        {"an na@example.com", std::nullopt},
        {".anna@example.com", std::nullopt},
        {"anna..berg@example.com", std::nullopt},
        {"anna@-example.com", std::nullopt},
        {"anna@example.com\nBcc: x@y.de", std::nullopt},
        {"anna@example.com>", std::nullopt},
        {"änna@example.com", std::nullopt},
        {QString(65, u'a') + "@example.com", std::nullopt},
        {QString(64, u'a') + "@example.com", QString(64, u'a') + "@example.com"},
        {"a@" + QString(60, u'b') + "." + QString(60, u'c') + "." + QString(60, u'd') + "." +
             QString(70, u'e') + ".de",
         std::nullopt}, // a label over 63
        {"a@" + QString(63, u'b') + "." + QString(63, u'c') + "." + QString(63, u'd') + "." +
             QString(57, u'e') + ".de",
         "a@" + QString(63, u'b') + "." + QString(63, u'c') + "." + QString(63, u'd') + "." +
             QString(57, u'e') + ".de"}, // 254 characters
        {"a@" + QString(63, u'b') + "." + QString(63, u'c') + "." + QString(63, u'd') + "." +
             QString(58, u'e') + ".de",
         std::nullopt}, // 255 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(normalizedEmail(c.input), c.expected);
    }
}

TEST(SecretBox, OpensOnlyWhatItSealedForTheSameContext)
{
    const SecretBox box("signing secret", "totp");
    const QByteArray sealed = box.seal("twenty bytes of key!", "factor-1");
    EXPECT_FALSE(sealed.contains("twenty bytes of key!"));
    EXPECT_EQ(box.open(sealed, "factor-1"), QByteArray("twenty bytes of key!"));
    EXPECT_NE(box.seal("twenty bytes of key!", "factor-1"), sealed) << "fresh nonce each time";

    QByteArray altered = sealed;
    // One flipped bit has to make open fail as a whole; it must not hand back a slightly different
    // key.
    altered[14] = char(altered[14] ^ 1);
    EXPECT_FALSE(box.open(altered, "factor-1"));
    // From here the sealed bytes are intact and one input differs at a time: the context, the
    // secret, then the purpose given to the constructor. Each of them has to take part in the
    // sealing, or a value could be moved to another factor or use and still open.
    EXPECT_FALSE(box.open(sealed, "factor-2"));
    EXPECT_FALSE(SecretBox("another secret", "totp").open(sealed, "factor-1"));
    EXPECT_FALSE(SecretBox("signing secret", "other use").open(sealed, "factor-1"));
    // A value cut short must be refused too, without reading past its end.
    EXPECT_FALSE(box.open(sealed.left(20), "factor-1"));
}

namespace
{
// The module grid drawn by the document: every "M x y h w v1 h-w z" run marks w dark modules.
struct Grid {
    int size = 0;
    QList<QList<bool>> dark;
};

// Turns the SVG back into modules so that the test can check the picture itself. The side length
// comes from the viewBox, which must be square. As an example, "M4 4h7v1h-7z" marks row 4, columns
// 4 to 10.
Grid readGrid(const QByteArray& svg)
{
    Grid grid;
    QXmlStreamReader xml(svg);
    QString pathData;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"svg") {
            const QStringList box = xml.attributes().value("viewBox").toString().split(' ');
            EXPECT_EQ(box.size(), 4);
            EXPECT_EQ(box[2], box[3]);
            grid.size = box.value(2).toInt();
        } else if (xml.name() == u"path") {
            // Each path replaces the one before, so the symbol is expected in a single path
            // element.
            pathData = xml.attributes().value("d").toString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    grid.dark = QList<QList<bool>>(grid.size, QList<bool>(grid.size, false));
    static const QRegularExpression run(R"(M(\d+) (\d+)h(\d+)v1h-(\d+)z)");
    for (const auto& m : run.globalMatch(pathData)) {
        const int x = m.captured(1).toInt(), y = m.captured(2).toInt(), w = m.captured(3).toInt();
        // The bounds in the condition drop whatever lies outside the viewBox, so a wrong path
        // shows up as a failed check and not as an index out of range.
        for (int i = x; i < x + w && y < grid.size && i < grid.size; ++i)
            grid.dark[y][i] = true;
    }
    return grid;
}

// A finder pattern: a dark 7×7 ring, a light ring inside it and a dark 3×3 core.
bool finderAt(const Grid& grid, int left, int top)
{
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            // The distance to the nearest edge of the 7×7 square: 0 is the outer ring, 1 the light
            // ring, 2 and 3 the core. At x = 1, y = 3 it is min(1, 3, 5, 3) = 1, so that module
            // must be light. The caller has to keep the whole square inside the grid, as nothing
            // here checks it.
            const int ring = std::min({x, y, 6 - x, 6 - y});
            if (grid.dark[top + y][left + x] != (ring != 1))
                return false;
        }
    }
    return true;
}
} // namespace

TEST(QrSvg, DrawsAScannableSymbolWithQuietZone)
{
    const QByteArray uri =
        "otpauth://totp/Kelu:anna@example.com?secret=JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI&issuer=Kelu";
    const Grid grid = readGrid(qrCodeSvg(uri));
    // The smallest symbol has 21 modules, and the quiet zone adds 4 on each side. This is an
    // ASSERT because the index arithmetic below relies on the size.
    ASSERT_GE(grid.size, 21 + 8);
    const int modules = grid.size - 8;
    EXPECT_EQ((modules - 17) % 4, 0) << "a QR symbol is 17 + 4·version modules wide";
    for (int i = 0; i < grid.size; ++i) {
        // Checks the four outermost rows and columns on all sides in one pass; i runs along the
        // edge and q inwards.
        for (int q = 0; q < 4; ++q) {
            EXPECT_FALSE(grid.dark[q][i] || grid.dark[grid.size - 1 - q][i] || grid.dark[i][q] ||
                         grid.dark[i][grid.size - 1 - q])
                << "quiet zone at " << i;
        }
    }
    // The symbol starts at 4, after the quiet zone, and a finder is 7 wide, so the far ones begin
    // at 4 + modules - 7. The bottom right corner has none, which is how a reader tells the
    // orientation.
    EXPECT_TRUE(finderAt(grid, 4, 4));
    EXPECT_TRUE(finderAt(grid, 4 + modules - 7, 4));
    EXPECT_TRUE(finderAt(grid, 4, 4 + modules - 7));
    EXPECT_FALSE(finderAt(grid, 4 + modules - 7, 4 + modules - 7));

    EXPECT_NE(qrCodeSvg(uri), qrCodeSvg(uri + "x"));
}

TEST(Mailer, WritesOneOwnerOnlyFilePerMessageAndReadsThemNewestFirst)
{
    QTemporaryDir root;
    // Neither level of this path exists yet, so send has to create both.
    const QString folder = root.filePath("nested/mail");
    const Mailer mailer(folder);
    const QDateTime date = QDateTime::fromString("2025-03-01T10:00:00.000Z", Qt::ISODateWithMs);
    ASSERT_TRUE(mailer.send({"anna@example.com", "Erste", "Hallo\n\nZeile zwei: mit Doppelpunkt\n", date}));
    // Same date: the order of writing still decides.
    ASSERT_TRUE(mailer.send({"ben@example.com", "Zweite\r\nBcc: mallory@example.com", "Body", date}));

    // Exactly two files also means that no temporary file stays behind in the folder.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 2);
    for (const QString& name : files) {
        EXPECT_TRUE(name.endsWith(".txt"));
        const auto permissions = QFileInfo(QDir(folder).filePath(name)).permissions();
        EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner)) << name.toStdString();
        EXPECT_FALSE(permissions &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther))
            << name.toStdString();
    }

    const QList<MailMessage> messages = mailer.messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].to, "ben@example.com");
    // The CR and the LF each become a space, hence the two spaces. Left as they were, they would
    // add a Bcc header to the file.
    EXPECT_EQ(messages[0].subject, "Zweite  Bcc: mallory@example.com") << "a header value stays on its line";
    EXPECT_EQ(messages[1].to, "anna@example.com");
    EXPECT_EQ(messages[1].subject, "Erste");
    // The body has a blank line and a colon of its own: only the first blank line may end the
    // headers, and nothing after it may be read as one.
    EXPECT_EQ(messages[1].body, "Hallo\n\nZeile zwei: mit Doppelpunkt\n");
    EXPECT_EQ(messages[1].date, date);
}

TEST(Mailer, IgnoresUnfinishedFilesAndFailsWithoutFolder)
{
    QTemporaryDir root;
    // Apart from its ending this looks like a message, so only the .part suffix can be the reason
    // to skip it.
    QFile part(root.filePath("20250301T100000.000Z-000000-abcd.part"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("To: x@example.com\n\nhalf");
    part.close();
    EXPECT_TRUE(Mailer(root.path()).messages().isEmpty());

    EXPECT_FALSE(Mailer(QString()).send({"anna@example.com", "S", "B", QDateTime::currentDateTimeUtc()}));
    // A plain file where a directory is needed makes creating the folder fail, whatever rights the
    // test runs with.
    QFile blocker(root.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(Mailer(root.filePath("file/mail"))
                     .send({"a@example.com", "S", "B", QDateTime::currentDateTimeUtc()}));
}
