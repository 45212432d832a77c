/*
 * Loads the German and English JSON tables and flattens each into a hash from dotted key to text.
 * The nested objects are kept beside the hashes, and the index 0 for German and 1 for English is
 * shared by all three arrays. Lookups read only the hashes.
 */
#include "i18n/TextTables.h"

#include "i18n/Logging.h"

#include <QFile>
#include <QJsonDocument>

namespace kelu::i18n
{

namespace
{

// A missing file or one whose root is not an object gives an empty table, so the program still
// runs and lookups simply find nothing.
QJsonObject readTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcI18n) << "text table missing:" << path;
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qCCritical(lcI18n) << "text table unreadable:" << path << error.errorString();
        return {};
    }
    return document.object();
}

// Walks the sections recursively: "settings", then "hotkeys", then "title" gives
// "settings.hotkeys.title". An empty section adds no key.
void flatten(const QJsonObject& object, const QString& prefix, QHash<QString, QString>& texts,
             QStringList& keys)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix + it.key();
        if (it->isObject()) {
            flatten(it->toObject(), key + QLatin1Char('.'), texts, keys);
            continue;
        }
        // Listed before the type check, so a number appears in keys() although text() has nothing
        // for it.
        keys.append(key);
        if (it->isString())
            texts.insert(key, it->toString());
    }
}

} // namespace

const TextTables& TextTables::builtIn()
{
    // A function-local static: the files are read once, on the first call.
    static const TextTables tables(readTable(QStringLiteral(":/kelu/i18n/de.json")),
                                   readTable(QStringLiteral(":/kelu/i18n/en.json")));
    return tables;
}

TextTables::TextTables(const QJsonObject& german, const QJsonObject& english)
{
    m_tables[0] = german;
    m_tables[1] = english;
    for (int i = 0; i < 2; ++i)
        flatten(m_tables[i], {}, m_texts[i], m_keys[i]);
}

std::optional<QString> TextTables::text(Language language, const QString& key) const
{
    const auto& texts = m_texts[index(language)];
    const auto it = texts.constFind(key);
    if (it == texts.cend())
        return std::nullopt;
    return *it;
}

QStringList TextTables::keys(Language language) const
{
    return m_keys[index(language)];
}

} // namespace kelu::i18n
