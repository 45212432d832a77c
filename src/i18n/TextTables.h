#pragma once

#include "i18n/Language.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelu::i18n
{

// The German and English text tables: nested objects of sections whose leaves are texts,
// addressed by the dotted path of section and leaf names ("settings.hotkeys.title").
class TextTables
{
public:
    // The tables built into the program; both windows and the tray read these.
    static const TextTables& builtIn();

    TextTables(const QJsonObject& german, const QJsonObject& english);

    // The text under `key` in that language's table; none when the key is missing or its
    // value is not a text (a section, a number).
    std::optional<QString> text(Language language, const QString& key) const;

    const QJsonObject& table(Language language) const { return m_tables[index(language)]; }
    // Every leaf key of a table, whatever the type of its value.
    QStringList keys(Language language) const;

private:
    static int index(Language language) { return language == Language::English ? 1 : 0; }

    QJsonObject m_tables[2];
    QHash<QString, QString> m_texts[2];
    QStringList m_keys[2];
};

} // namespace kelu::i18n
