// The hotkeys of the real program in a desktop session with a window manager: changing them
// in the settings while the program's own combinations and another application's stand in
// the way. Signed out: nothing here needs an account.

#include "support/DesktopProgram.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;

QString outputDir()
{
    const QString dir = qEnvironmentVariable("KELU_UI_OUTPUT");
    return dir.isEmpty() ? QDir::temp().filePath(u"kelu-ui-hotkeys"_s) : dir;
}

// Points of the panel (420 wide at scale 1) relative to its top left corner.
const QPoint kSettingsButton(352, 32);
const QPoint kChangePanel(369, 299);
const QPoint kChangeCapture(369, 335);
const QPoint kFirstSuggestionOfPanel(158, 353); // below the panel row's alert

class HotkeysUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("KELU_PROGRAM")) << "KELU_PROGRAM names the program";
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("KELU_KEY_HOLDER"))
            << "KELU_KEY_HOLDER names the key holder";
    }
    void TearDown() override
    {
        holder.kill();
        holder.waitForFinished(2000);
    }

    bool clickInPanel(QPoint point)
    {
        const auto rect = x11::geometry(panel);
        return rect && x11::click(rect->x + point.x(), rect->y + point.y());
    }
    bool panelShown() { return x11::isViewable(panel); }
    // "Ändern" at `change`, then `keys`: the settings show the problem their log line names.
    void record(QPoint change, const QString& keys, const QString& problemLine)
    {
        const qsizetype from = program.log().size();
        ASSERT_TRUE(clickInPanel(change));
        spinUntil([] { return false; }, 300);
        ASSERT_TRUE(x11::key(keys));
        EXPECT_TRUE(program.waitForLog(problemLine, 5000, from)) << program.log().toStdString();
    }
    QByteArray hotkeysFile() const
    {
        QDirIterator it(program.home(), {u"hotkeys.json"_s}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        if (!it.hasNext())
            return {};
        QFile f(it.next());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // No backend: the program stays signed out, which the settings do not mind.
    DesktopProgram program{qEnvironmentVariable("KELU_PROGRAM"),
                           outputDir(),
                           {u"http://127.0.0.1:9"_s, u"publishable"_s, u"http://127.0.0.1:9"_s}};
    QString panel;
    QProcess holder;
};

TEST_F(HotkeysUi, RecordingPastOurOwnAndAnotherApplicationsCombinations)
{
    ASSERT_TRUE(program.start()) << "the dock did not appear";
    // The panel is hidden after the start (a first start may show it).
    auto found = x11::findWindow(u"^panel$"_s, 1000);
    if (!found) {
        ASSERT_TRUE(x11::key(u"ctrl+alt+space"_s));
        found = x11::findWindow(u"^panel$"_s, 5000);
    }
    ASSERT_TRUE(found) << program.log().toStdString();
    panel = *found;
    ASSERT_TRUE(clickInPanel(kSettingsButton));
    spinUntil([] { return false; }, 700);
    x11::shot(program.outputDir() + u"/settings.png"_s);

    // While a row records, the program's own combination is a key like any other: recorded
    // for quick capture it is a duplicate, and the panel does not toggle.
    record(kChangeCapture, u"ctrl+alt+space"_s,
           u"hotkey capture (still Ctrl+Alt+N): duplicate; suggested Ctrl+Shift+Alt+N, Ctrl+Alt+A"_s);
    EXPECT_TRUE(panelShown()) << "the recorder's key toggled the panel";
    x11::shot(program.outputDir() + u"/duplicate.png"_s);

    // Another application holds Ctrl+Alt+T (and passes the keys on, so it can be recorded).
    holder.start(qEnvironmentVariable("KELU_KEY_HOLDER"), {u"0x74"_s, u"0xc"_s});
    ASSERT_TRUE(holder.waitForReadyRead(5000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), "held");
    const auto recordCtrlAltTForThePanel = [&] {
        const qsizetype refusals = program.log().count(u"the X server refused \"Ctrl+Alt+T\""_s);
        record(kChangePanel, u"ctrl+alt+t"_s,
               u"hotkey panel (still Ctrl+Alt+Space): conflict; suggested Ctrl+Shift+Space, Ctrl+Alt+T"_s);
        EXPECT_EQ(program.log().count(u"the X server refused \"Ctrl+Alt+T\""_s), refusals + 1);
    };
    recordCtrlAltTForThePanel();
    x11::shot(program.outputDir() + u"/conflict.png"_s);
    EXPECT_FALSE(hotkeysFile().contains("Ctrl+Alt+T"));

    // The previous combination still works.
    ASSERT_TRUE(x11::key(u"ctrl+alt+space"_s));
    EXPECT_TRUE(spinUntil([&] { return !panelShown(); }, 5000)) << "Ctrl+Alt+Space no longer hides";
    ASSERT_TRUE(x11::key(u"ctrl+alt+space"_s));
    ASSERT_TRUE(spinUntil([&] { return panelShown(); }, 5000)) << "Ctrl+Alt+Space no longer shows";

    // Tried again, the same answer; the alert's first suggestion is one click away, and is
    // what the panel hotkey is then.
    ASSERT_TRUE(x11::activate(panel));
    ASSERT_TRUE(clickInPanel(kSettingsButton));
    spinUntil([] { return false; }, 700);
    recordCtrlAltTForThePanel();
    x11::shot(program.outputDir() + u"/conflict-again.png"_s);
    ASSERT_TRUE(clickInPanel(kFirstSuggestionOfPanel));
    ASSERT_TRUE(spinUntil([&] { return hotkeysFile().contains(R"("panel": "Ctrl+Shift+Space")"); }, 5000))
        << hotkeysFile().toStdString();
    ASSERT_TRUE(x11::key(u"ctrl+shift+space"_s));
    EXPECT_TRUE(spinUntil([&] { return !panelShown(); }, 5000)) << "the new combination does not hide";
}

} // namespace
} // namespace kelu::test
