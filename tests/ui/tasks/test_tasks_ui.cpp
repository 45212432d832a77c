// The tasks view of the real program against the real gateway and PostgreSQL: sign in the
// way a person does (the browser the program opened, the sign-in site, the mailed code, the
// callback handed back by a second launch), then work with tasks.

#include "support/BackendFixture.h"
#include "support/BrowserSignIn.h"
#include "support/DesktopProgram.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;

const QString kEmail = u"ada@example.org"_s;

QString programPath()
{
    return qEnvironmentVariable("KELU_PROGRAM");
}

QString outputDir()
{
    const QString dir = qEnvironmentVariable("KELU_UI_OUTPUT");
    return dir.isEmpty() ? QDir::temp().filePath(u"kelu-ui-tasks"_s) : dir;
}

class TasksUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(programPath().isEmpty()) << "KELU_PROGRAM names the program";
        ASSERT_TRUE(backend.ok()) << backend.error().toStdString();
    }

    // The dock's view buttons: the grip, then 44-pixel buttons 2 apart, centred in the strip.
    bool clickView(int index)
    {
        const auto dock = x11::findWindow(u"^dock$"_s);
        if (!dock)
            return false;
        const auto rect = x11::geometry(*dock);
        if (!rect)
            return false;
        const int top = rect->y + (rect->height - (28 + 6 * 44 + 32 + 7 * 2)) / 2 + 28 + 2;
        return x11::click(rect->x + rect->width / 2, top + index * 46 + 22);
    }

    std::optional<QString> openPanelOnTasks()
    {
        if (!clickView(2))
            return std::nullopt;
        const auto panel = x11::findWindow(u"^panel$"_s, 10000);
        if (panel)
            x11::activate(*panel);
        return panel;
    }

    // The whole sign-in, from the panel's button to the signed-in log line.
    void signIn()
    {
        ASSERT_TRUE(program.waitForLog(u"state signedOut"_s));
        const auto panel = openPanelOnTasks();
        ASSERT_TRUE(panel) << "the tasks button did not open the panel";
        // The sign-in button has the keyboard when the view appears.
        ASSERT_TRUE(x11::key(u"Return"_s));
        ASSERT_TRUE(program.waitForOpenedUrl(1)) << "the program opened no browser";
        const QString loginUrl = program.openedUrls().last();
        EXPECT_TRUE(loginUrl.startsWith(backend.baseUrl() + u"/login?challenge="_s))
            << loginUrl.toStdString();

        BrowserSignIn browser(backend);
        const BrowserOutcome outcome = browser.signIn(loginUrl, kEmail);
        ASSERT_TRUE(outcome.ok()) << outcome.failure.toStdString();
        ASSERT_TRUE(program.launchAgain({outcome.callback})) << "the second launch failed";
        ASSERT_TRUE(program.waitForLog(u"state signedIn"_s)) << program.log().toStdString();
    }

    BackendFixture backend;
    DesktopProgram program{
        programPath(), outputDir(), {backend.baseUrl(), backend.publishableKey(), backend.baseUrl()}};
};

TEST_F(TasksUi, SignsInThroughTheBrowser)
{
    ASSERT_TRUE(program.start()) << "the dock did not appear";
    signIn();
    x11::shot(program.outputDir() + u"/signed-in.png"_s);
}

} // namespace
} // namespace kelu::test
