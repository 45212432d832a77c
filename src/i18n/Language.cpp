/*
 * Turns language tags into one of the two interface languages and back into codes, and reads the
 * tag the system prefers.
 */
#include "i18n/Language.h"

#include <QLocale>

namespace kelu::i18n
{

QString languageCode(Language language)
{
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("de");
}

Language normaliseLanguage(QStringView tag)
{
    qsizetype end = 0;
    // Both separators occur: QLocale::name() gives "en_GB", uiLanguages() "en-GB". Without one,
    // the whole tag is kept.
    while (end < tag.size() && tag[end] != u'-' && tag[end] != u'_')
        ++end;
    const QString primary = tag.first(end).toString().toLower();
    return primary == u"en" ? Language::English : Language::German;
}

QString systemLanguageTag()
{
    const QLocale system = QLocale::system();
    const QStringList preferred = system.uiLanguages();
    return preferred.isEmpty() ? system.name() : preferred.first();
}

} // namespace kelu::i18n
