#pragma once

#include "bridge/Subscription.h"
#include "i18n/Language.h"

#include <QObject>
#include <QString>
#include <optional>

namespace kelu::bridge
{
class Bridge;
}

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
// - the dock follows `app:locale`;
// - the panel switches to the profile's locale once the profile is there with the
//   onboarding done and whenever that locale changes, and to a language the user picks,
//   and tells the dock through `app:locale`; during the onboarding it switches alone;
// - every change of the panel's language, the first one included, goes to the tray
//   (`tray_set_locale`).
class LanguageChoice : public QObject
{
    Q_OBJECT
public:
    enum class Page { Dock, Panel };

    // `bridge` and `translator` must outlive this object.
    LanguageChoice(bridge::Bridge& bridge, Translator& translator, Page page,
                   const QString& systemTag = systemLanguageTag(), QObject* parent = nullptr);

    // Panel: the current profile, or none while nobody is signed in.
    void followProfile(const std::optional<ProfileLanguage>& profile);
    // Panel: the user picked a language in the settings. Storing it in the profile is the
    // settings' part.
    void choose(QStringView language);
    // Panel during the onboarding: only this page switches.
    void preview(QStringView language);

private:
    void switchAndAnnounce(Language language);

    bridge::Bridge& m_bridge;
    Translator& m_translator;
    Page m_page;
    bridge::Subscription m_locale;
    // The profile locale last applied; none until a finished profile was seen.
    std::optional<QString> m_profileLocale;
};

} // namespace kelu::i18n
