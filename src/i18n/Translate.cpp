/*
 * Finds a text and fills in its placeholders. translate() turns the key and an optional numeric
 * count into an ordered list of candidate keys, tries them in the wanted language and then in
 * German, and hands the first hit to interpolate(). Missing texts and missing values are logged,
 * not treated as failures.
 */
#include "i18n/Translate.h"

#include "i18n/Logging.h"

#include <QMetaType>
#include <optional>

namespace kelu::i18n
{

namespace
{

// Plurals apply to numbers only; a count given as text is inserted but chooses no form.
std::optional<double> numericCount(const QVariantMap& values)
{
    const auto it = values.constFind(QStringLiteral("count"));
    if (it == values.cend())
        return std::nullopt;
    switch (it->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return it->toDouble();
    default:
        return std::nullopt;
    }
}

// Most specific form first. For "files" a count of 0 gives files_zero, files_other, files; 1 gives
// files_one, files; 1.5 or -1 gives files_other, files. Without a count only the plain key is
// tried.
QStringList candidates(const QString& key, std::optional<double> count)
{
    if (!count)
        return {key};
    QStringList keys;
    if (*count == 0)
        keys << key + QStringLiteral("_zero");
    // German and English share the rule: exactly one is singular.
    keys << key + (*count == 1 ? QStringLiteral("_one") : QStringLiteral("_other"));
    keys << key;
    return keys;
}

} // namespace

QString interpolate(const QString& text, const QVariantMap& values)
{
    static const QString open = QStringLiteral("{{");
    static const QString close = QStringLiteral("}}");
    QString result;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(open, from);
        const qsizetype end = start < 0 ? -1 : text.indexOf(close, start + open.size());
        // No further complete placeholder: the rest is copied as it stands, including an opening
        // "{{" that is never closed.
        if (end < 0) {
            result += QStringView(text).mid(from);
            return result;
        }
        result += QStringView(text).mid(from, start - from);
        // In "{{count}} files" start is 0 and end is 7, so the name is the 5 characters from
        // position 2. Blanks inside the braces are dropped.
        const QString name = text.mid(start + open.size(), end - start - open.size()).trimmed();
        const auto value = values.constFind(name);
        if (value != values.cend())
            result += value->toString();
        else
            qCWarning(lcI18n) << "no value for" << name << "in" << text;
        // Continues after the closing braces in the source text, here at 9. The search never looks
        // at the result, so a value containing "{{" stays literal.
        from = end + close.size();
    }
}

QString translate(const TextTables& tables, Language language, const QString& key, const QVariantMap& values)
{
    const QStringList keys = candidates(key, numericCount(values));
    // All candidates are tried in one language before the next: an English plain key wins over a
    // German plural form.
    for (const Language lookIn : {language, Language::German}) {
        for (const QString& candidate : keys)
            if (const auto text = tables.text(lookIn, candidate))
                return interpolate(*text, values);
        // When German was asked for, this stops a second, identical round.
        if (lookIn == Language::German)
            break;
    }
    qCWarning(lcI18n) << "no text for" << key;
    return key;
}

} // namespace kelu::i18n
