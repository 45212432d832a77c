/*
 * Holds one page's language and looks its texts up in the tables, which are kept by reference and
 * must outlive the translator.
 */
#include "i18n/Translator.h"

#include "i18n/Translate.h"

namespace kelu::i18n
{

Translator::Translator(Language language, QObject* parent, const TextTables& tables)
    : QObject(parent), m_tables(tables), m_language(language)
{
}

void Translator::setLanguage(Language language)
{
    if (language == m_language)
        return;
    // Stored before the signal, so slots that read the language already get the new one.
    m_language = language;
    emit languageChanged();
}

QString Translator::translate(const QString& key, const QVariantMap& values) const
{
    // The qualification is needed: inside the class, the plain name finds this member instead of
    // the free function.
    return i18n::translate(m_tables, m_language, key, values);
}

} // namespace kelu::i18n
