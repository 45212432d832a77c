/*
 * Serves texts and language from the current translator, or built-in German ones while there is
 * none.
 */
#include "features/tasks/InputTexts.h"

#include "i18n/Translate.h"

namespace kelu::tasks
{

bool InputTexts::setTranslator(i18n::Translator* translator, QObject* context, std::function<void()> onChange)
{
    if (translator == m_translator)
        return false;
    // Otherwise the former translator would go on calling its callback after being replaced.
    QObject::disconnect(m_connection);
    m_translator = translator;
    if (translator)
        m_connection = QObject::connect(translator, &i18n::Translator::languageChanged, context, onChange);
    // Also runs when the translator becomes null, since the texts then fall back to German.
    onChange();
    return true;
}

i18n::Language InputTexts::language() const
{
    return m_translator ? m_translator->language() : i18n::Language::German;
}

QString InputTexts::text(const QString& key, const QVariantMap& values) const
{
    return m_translator ? m_translator->translate(key, values)
                        : i18n::translate(i18n::TextTables::builtIn(), i18n::Language::German, key, values);
}

} // namespace kelu::tasks
