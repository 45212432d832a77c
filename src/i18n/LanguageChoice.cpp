#include "i18n/LanguageChoice.h"

#include "bridge/Bridge.h"
#include "i18n/Logging.h"
#include "i18n/Translator.h"

namespace kelu::i18n
{

namespace
{

// Free of the choice object: the answer may come after the page is gone.
QCoro::Task<> tellTray(bridge::Bridge& bridge, QString code)
{
    QCoro::Task<bridge::BridgeResult<>> call = bridge.setTrayLocale(code);
    const bridge::BridgeResult<> result = co_await std::move(call);
    if (!result.ok())
        qCWarning(lcI18n) << "tray language not set:" << result.error();
}

} // namespace

LanguageChoice::LanguageChoice(bridge::Bridge& bridge, Translator& translator, Page page,
                               const QString& systemTag, QObject* parent)
    : QObject(parent), m_bridge(bridge), m_translator(translator), m_page(page)
{
    m_translator.setLanguage(normaliseLanguage(systemTag));
    if (m_page == Page::Dock) {
        m_locale = m_bridge.onLocale(
            this, [this](const QString& locale) { m_translator.setLanguage(normaliseLanguage(locale)); });
        return;
    }
    // The panel is the one that sends `app:locale`; it does not follow its own echo, which
    // would arrive late and could briefly undo a newer choice.
    connect(&m_translator, &Translator::languageChanged, this, [this] {
        qCInfo(lcI18n).noquote() << "Sprache des Panels:" << m_translator.languageCode();
        tellTray(m_bridge, m_translator.languageCode());
    });
    tellTray(m_bridge, m_translator.languageCode());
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
    m_bridge.broadcastLocale(languageCode(language));
}

} // namespace kelu::i18n
