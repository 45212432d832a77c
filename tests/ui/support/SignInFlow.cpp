#include "support/SignInFlow.h"

#include "support/BrowserSignIn.h"

namespace kelu::test
{

using namespace Qt::StringLiterals;

bool clickDockView(int index)
{
    const auto dock = x11::findWindow(u"^dock$"_s);
    if (!dock)
        return false;
    const auto rect = x11::geometry(*dock);
    if (!rect)
        return false;
    // The strip's column: the grip, then 44-pixel buttons 2 apart, centred in the strip; all
    // of it grows with the screen's scale (the strip is 356 pixels tall at scale 1).
    const double scale = rect->height / 356.0;
    const double top = rect->y + (rect->height - scale * (28 + 6 * 44 + 32 + 7 * 2)) / 2 + scale * (28 + 2);
    return x11::click(rect->x + rect->width / 2, int(top + scale * (index * 46 + 22)));
}

std::optional<QString> openPanelOnTasks()
{
    if (!clickDockView(2))
        return std::nullopt;
    const auto panel = x11::findWindow(u"^panel$"_s, 10000);
    if (panel)
        x11::activate(*panel);
    return panel;
}

QString signInThroughBrowser(DesktopProgram& program, BackendFixture& backend, const QString& email)
{
    if (!program.waitForLog(u"state signedOut"_s))
        return u"the program never reached the signed-out state"_s;
    if (!openPanelOnTasks())
        return u"the tasks button did not open the panel"_s;
    // The sign-in button has the keyboard when the view appears.
    const int opened = int(program.openedUrls().size());
    if (!x11::key(u"Return"_s) || !program.waitForOpenedUrl(opened + 1))
        return u"the program opened no browser"_s;
    const QString loginUrl = program.openedUrls().last();
    if (!loginUrl.startsWith(backend.baseUrl() + u"/login?challenge="_s))
        return u"unexpected sign-in address "_s + loginUrl;

    BrowserSignIn browser(backend);
    const BrowserOutcome outcome = browser.signIn(loginUrl, email);
    if (!outcome.ok())
        return outcome.failure;
    if (!program.launchAgain({outcome.callback}))
        return u"the second launch with the callback failed"_s;
    if (!program.waitForLog(u"state signedIn"_s))
        return u"the program did not sign in"_s;
    return {};
}

} // namespace kelu::test
