/*
 * Runs a dock and a panel LanguageChoice over one fake shell and one PageEvents, and checks where
 * each language decision arrives. A choice or a finished profile on the panel also reaches the
 * dock through the shared events, while a preview changes just the panel and the tray. The tray
 * and announcement lists grow in order, so the tests compare the whole history and not only the
 * final language. Results are read after drainEvents(), once queued work has run.
 */
#include "i18n/LanguageChoice.h"
#include "i18n/Translator.h"
#include "services/PageEvents.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kelu;
using namespace kelu::i18n;
using kelu::test::drainEvents;

namespace
{

constexpr auto De = Language::German;
constexpr auto En = Language::English;

// Both pages over one process: the pages' shared events, and a tray that records the
// languages it is asked for.
class LanguageChoiceTest : public ::testing::Test
{
protected:
    LanguageChoiceTest()
    {
        // Records each broadcast in order, repeats included. The lambda captures the fixture, and
        // the connection ends with pageEvents, which is a member of it.
        QObject::connect(&pageEvents, &services::PageEvents::localeChanged,
                         [this](const QString& locale) { announced << locale; });
    }

    void start(const QString& systemTag)
    {
        // The old pair goes first: plain assignment would build a new object while its predecessor
        // still listens to the same events. The translators are not rebuilt, so a second start()
        // begins with the language the last one left.
        dock.reset();
        panel.reset();
        dock = std::make_unique<LanguageChoice>(shell, pageEvents, dockTexts, LanguageChoice::Page::Dock,
                                                systemTag);
        panel = std::make_unique<LanguageChoice>(shell, pageEvents, panelTexts, LanguageChoice::Page::Panel,
                                                 systemTag);
        drainEvents();
    }

    kelu::test::FakeShellControl shell;
    services::PageEvents pageEvents;
    // A reference into shell, which must therefore be declared above it.
    QStringList& tray = shell.trayLocales;
    Translator dockTexts;
    Translator panelTexts;
    // Both pages are built on the members above, so they are declared after them and destroyed
    // before them.
    std::unique_ptr<LanguageChoice> dock;
    std::unique_ptr<LanguageChoice> panel;
    QStringList announced;
};

TEST_F(LanguageChoiceTest, BothPagesStartInTheSystemLanguageAndTheTrayFollowsThePanel)
{
    struct Case {
        const char* systemTag;
        Language expected;
    };
    const Case cases[] = {{"en-GB", En}, {"de-AT", De}, {"fr-FR", De}, {"en_US", En}, {"", De}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemTag);
        // The shell outlives each start(). Without clearing, the third case would find en, de, de
        // instead of de. That case also shows that the tray is told at a start even when the
        // language is the same as before.
        tray.clear();
        start(QString::fromLatin1(c.systemTag));
        EXPECT_EQ(dockTexts.language(), c.expected);
        EXPECT_EQ(panelTexts.language(), c.expected);
        EXPECT_EQ(tray, QStringList{languageCode(c.expected)});
        EXPECT_TRUE(announced.isEmpty()) << "starting tells no other page";
    }
}

TEST_F(LanguageChoiceTest, AFinishedProfileSwitchesBothWindowsAndTheTray)
{
    start("en-US");
    panel->followProfile(std::nullopt);
    panel->followProfile(ProfileLanguage{false, "de"});
    drainEvents();
    EXPECT_EQ(panelTexts.language(), En)
        << "before sign-in and during the onboarding the system language holds";
    EXPECT_EQ(dockTexts.language(), En);

    // With the flag true the profile counts: the panel turns German, the tray gets "de", and the
    // one announcement brings the dock along.
    panel->followProfile(ProfileLanguage{true, "de"});
    drainEvents();
    EXPECT_EQ(panelTexts.language(), De);
    EXPECT_EQ(dockTexts.language(), De);
    EXPECT_EQ(tray, (QStringList{"en", "de"}));
    EXPECT_EQ(announced, QStringList{"de"});

    // The same profile again (every snapshot carries it) announces nothing.
    panel->followProfile(ProfileLanguage{true, "de"});
    drainEvents();
    EXPECT_EQ(announced, QStringList{"de"});

    // A stored locale outside the two languages counts as German.
    panel->followProfile(ProfileLanguage{true, "en"});
    // "fr" is normalised before it is passed on, so the tray and the announcement get "de". Both
    // calls run before a single drainEvents(), and each still leaves its own entry.
    panel->followProfile(ProfileLanguage{true, "fr"});
    drainEvents();
    EXPECT_EQ(dockTexts.language(), De);
    EXPECT_EQ(tray, (QStringList{"en", "de", "en", "de"}));
    EXPECT_EQ(announced, (QStringList{"de", "en", "de"}));
}

TEST_F(LanguageChoiceTest, TheNextSignInAppliesItsProfileAfresh)
{
    start("de-DE");
    panel->followProfile(ProfileLanguage{true, "en"});
    panel->preview(u"de");
    // nullopt ends the sign-in, so the same profile is applied again over the previewed German and
    // announced a second time. The preview in between adds no announcement.
    panel->followProfile(std::nullopt);
    panel->followProfile(ProfileLanguage{true, "en"});
    drainEvents();
    EXPECT_EQ(panelTexts.language(), En);
    EXPECT_EQ(announced, (QStringList{"en", "en"}));
}

TEST_F(LanguageChoiceTest, DuringTheOnboardingOnlyThePanelSwitches)
{
    start("de-DE");
    panel->preview(u"en");
    drainEvents();
    EXPECT_EQ(panelTexts.language(), En);
    EXPECT_EQ(dockTexts.language(), De);
    EXPECT_EQ(tray, (QStringList{"de", "en"})) << "the tray follows the panel";
    EXPECT_TRUE(announced.isEmpty());

    // The onboarding ends with the choice stored in the profile.
    panel->followProfile(ProfileLanguage{true, "en"});
    // The dock has stayed German until here; the finished profile brings it to English although
    // the panel has nothing left to change.
    drainEvents();
    EXPECT_EQ(dockTexts.language(), En);
    EXPECT_EQ(tray, (QStringList{"de", "en"})) << "the panel's language did not change again";
}

TEST_F(LanguageChoiceTest, QuickChoicesEndInTheLastOneWithoutFlickering)
{
    start("de-DE");
    // Both choices are made before the event loop runs. If the late "en" announcement pulled the
    // panel back, the tray would get further entries; exactly de, en, de means one for the start
    // and one for each choice.
    panel->choose(u"en");
    panel->choose(u"de");
    drainEvents();
    EXPECT_EQ(panelTexts.language(), De);
    EXPECT_EQ(dockTexts.language(), De);
    EXPECT_EQ(tray, (QStringList{"de", "en", "de"}));
    EXPECT_EQ(announced, (QStringList{"en", "de"}));
}

TEST_F(LanguageChoiceTest, ATrayThatRefusesTheLanguageHoldsUpNeitherWindow)
{
    start("de-DE");
    // The failure is set after the start. The list still gains "en" because it records what the
    // tray was asked for, not what it accepted.
    shell.failure = "kaputt";
    panel->choose(u"en");
    drainEvents();
    EXPECT_EQ(panelTexts.language(), En);
    EXPECT_EQ(dockTexts.language(), En);
    EXPECT_EQ(tray, (QStringList{"de", "en"}));
}

TEST_F(LanguageChoiceTest, TheDockFollowsAppLocaleNormalised)
{
    start("de-DE");
    struct Case {
        const char* payload;
        Language expected;
    };
    // The expected language changes with each row, beginning from German, so a payload that was
    // ignored would fail its own case.
    const Case cases[] = {{"en", En}, {"de", De}, {"en-GB", En}, {"xx", De}, {"EN", En}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        pageEvents.broadcastLocale(QString::fromLatin1(c.payload));
        drainEvents();
        EXPECT_EQ(dockTexts.language(), c.expected);
    }
    // The panel shares these events too, so the single entry from start() shows that outside
    // broadcasts make neither page call the tray.
    EXPECT_EQ(tray, QStringList{"de"}) << "the dock never speaks to the tray";
}

} // namespace
