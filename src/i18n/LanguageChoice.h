#pragma once

#include "i18n/Language.h"

#include <QObject>
#include <QString>
#include <optional>

namespace kelu::services
{
class PageEvents;
class ShellControl;
} // namespace kelu::services

namespace kelu::i18n
{

class Translator;

// What the language choice needs of the signed-in user's profile.
struct ProfileLanguage {
    bool onboardingDone = false;
    QString locale; // as stored; normalised here
};

// Decides one page's language and keeps the two windows and the tray in step:
// - each page starts in the normalised system language;
// - the dock follows the pages' locale broadcast;
// - the panel switches to the profile's locale once the profile is there with the
//   onboarding done and whenever that locale changes, and to a language the user picks,
//   and tells the dock through the locale broadcast; during the onboarding it switches
//   alone;
// - every change of the panel's language, the first one included, goes to the tray.
class LanguageChoice : public QObject
{
    Q_OBJECT
public:
    enum class Page { Dock, Panel };

    // Everything given must outlive this object; both pages share one `pageEvents`.
    LanguageChoice(services::ShellControl& shell, services::PageEvents& pageEvents, Translator& translator,
                   Page page, const QString& systemTag = systemLanguageTag(), QObject* parent = nullptr);

    // Panel: the current profile, or none while nobody is signed in.
    void followProfile(const std::optional<ProfileLanguage>& profile);
    // Panel: the user picked a language in the settings. Storing it in the profile is the
    // settings' part.
    void choose(QStringView language);
    // Panel during the onboarding: only this page switches.
    void preview(QStringView language);

private:
    void switchAndAnnounce(Language language);
    void tellTray();

    services::ShellControl& m_shell;
    services::PageEvents& m_pageEvents;
    Translator& m_translator;
    Page m_page;
    // The profile locale last applied; none until a finished profile was seen.
    std::optional<QString> m_profileLocale;
};

} // namespace kelu::i18n
