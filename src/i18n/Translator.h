#pragma once

#include "i18n/Language.h"
#include "i18n/TextTables.h"

#include <QObject>
#include <QVariantMap>

namespace kelu::i18n
{

// One page's current language and its texts. Each page (dock, panel) has its own: during
// the onboarding only the panel switches.
class Translator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ languageCode NOTIFY languageChanged)

public:
    explicit Translator(Language language = Language::German, QObject* parent = nullptr,
                        const TextTables& tables = TextTables::builtIn());

    Language language() const { return m_language; }
    QString languageCode() const { return i18n::languageCode(m_language); }
    // Emits languageChanged only when the language really changes.
    void setLanguage(Language language);

    // See i18n::translate.
    Q_INVOKABLE QString translate(const QString& key, const QVariantMap& values = {}) const;

    const TextTables& tables() const { return m_tables; }

signals:
    void languageChanged();

private:
    const TextTables& m_tables;
    Language m_language;
};

} // namespace kelu::i18n
