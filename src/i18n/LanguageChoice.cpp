/*
 * Applies language decisions to one page's translator and passes them on. The panel's changes
 * reach the tray through the translator's languageChanged signal, and the dock through a separate
 * broadcast. Only followProfile() and choose() broadcast; preview() leaves the dock alone.
 */
#include "i18n/LanguageChoice.h"

#include "i18n/Logging.h"
#include "i18n/Translator.h"
#include "services/PageEvents.h"
#include "services/ShellControl.h"

namespace kelu::i18n
{

LanguageChoice::LanguageChoice(services::ShellControl& shell, services::PageEvents& pageEvents,
                               Translator& translator, Page page, const QString& systemTag, QObject* parent)
    : QObject(parent), m_shell(shell), m_pageEvents(pageEvents), m_translator(translator), m_page(page)
{
    // Set before the signal is connected, so the tray is told once, by the call at the end. That
    // call is needed because setLanguage() emits nothing when the language already matches.
    m_translator.setLanguage(normaliseLanguage(systemTag));
    if (m_page == Page::Dock) {
        connect(&m_pageEvents, &services::PageEvents::localeChanged, this,
                [this](const QString& locale) { m_translator.setLanguage(normaliseLanguage(locale)); });
        return;
    }
    // The panel is the one that broadcasts the locale; it does not follow its own echo,
    // which would arrive late and could briefly undo a newer choice.
    connect(&m_translator, &Translator::languageChanged, this, [this] {
        qCInfo(lcI18n).noquote() << "Sprache des Panels:" << m_translator.languageCode();
        tellTray();
    });
    tellTray();
}

void LanguageChoice::tellTray()
{
    const services::Result<> result = m_shell.traySetLocale(m_translator.languageCode());
    if (!result.ok())
        qCWarning(lcI18n) << "tray language not set:" << result.error();
}

void LanguageChoice::followProfile(const std::optional<ProfileLanguage>& profile)
{
    if (m_page != Page::Panel)
        return;
    if (!profile) {
        // Signed out: the next user's profile applies afresh.
        m_profileLocale.reset();
        return;
    }
    // An unfinished profile is not remembered, so its locale still applies once the onboarding is
    // done. A repeated locale is skipped: after choose("en"), an update still saying "de" does not
    // switch back.
    if (!profile->onboardingDone || m_profileLocale == profile->locale)
        return;
    m_profileLocale = profile->locale;
    switchAndAnnounce(normaliseLanguage(profile->locale));
}

void LanguageChoice::choose(QStringView language)
{
    if (m_page == Page::Panel)
        switchAndAnnounce(normaliseLanguage(language));
}

void LanguageChoice::preview(QStringView language)
{
    if (m_page == Page::Panel)
        m_translator.setLanguage(normaliseLanguage(language));
}

void LanguageChoice::switchAndAnnounce(Language language)
{
    m_translator.setLanguage(language);
    // Sent even when setLanguage() changed nothing: after a preview the panel may already show
    // this language while the dock does not.
    m_pageEvents.broadcastLocale(languageCode(language));
}

} // namespace kelu::i18n
