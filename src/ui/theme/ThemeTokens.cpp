/*
 * Turns design tokens from CSS names and text into named QML values. themeProperties walks the
 * JSON object and hands each text value to parseToken, which tries one known form after another.
 * The small parsers return an empty optional when the text is not in their form, and that result
 * is what moves parseToken on to the next. A token that no form accepts ends up in the caller's
 * error list, while the rest are still converted.
 */
#include "ui/theme/ThemeTokens.h"

#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QVariantList>
#include <cmath>

namespace kelu::ui
{

namespace
{

std::optional<double> number(QStringView text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Whole numbers stay integers so QML's int properties take them as they are.
QVariant numeric(double value)
{
    // The size limit keeps the cast within int's range: 400 becomes an int, while 0.5 and 2e9 stay
    // doubles.
    if (value == std::floor(value) && std::abs(value) < 1e9)
        return QVariant(int(value));
    return QVariant(value);
}

std::optional<double> withSuffix(QStringView text, QStringView suffix)
{
    if (!text.endsWith(suffix))
        return std::nullopt;
    return number(text.chopped(suffix.size()));
}

// A length: "24px", or 0 without a unit.
std::optional<double> length(QStringView text)
{
    if (const auto px = withSuffix(text, u"px"))
        return px;
    // Without a unit only zero passes, so "0" is a length and "5" is not.
    const auto plain = number(text);
    return plain && *plain == 0 ? plain : std::nullopt;
}

// The arguments of "name(a,b,…)", or none.
std::optional<QList<QStringView>> functionArguments(QStringView text, QStringView name)
{
    if (!text.startsWith(name) || !text.endsWith(u')') || text.size() < name.size() + 2 ||
        text[name.size()] != u'(')
        return std::nullopt;
    // The size check above guarantees room for both parentheses, so this length is never negative.
    // For "rgba(1,2)" it takes 9 - 4 - 2 = 3 characters from position 5, "1,2", and splits them
    // into two arguments.
    return text.sliced(name.size() + 1, text.size() - name.size() - 2).split(u',');
}

// Strips the double quotes, since the font database knows families by their bare names: "\"Segoe
// UI\", serif" gives Segoe UI and serif. Order is kept because it is the order of preference.
QStringList fontStack(QStringView text)
{
    QStringList families;
    for (QStringView part : text.split(u',')) {
        QStringView family = part.trimmed();
        if (family.size() >= 2 && family.front() == u'"' && family.back() == u'"')
            family = family.sliced(1, family.size() - 2);
        if (!family.isEmpty())
            families << family.toString();
    }
    return families;
}

std::optional<QVariantList> bezier(QStringView text)
{
    const auto args = functionArguments(text, u"cubic-bezier");
    if (!args || args->size() != 4)
        return std::nullopt;
    QVariantList curve;
    for (QStringView arg : *args) {
        const auto value = number(arg);
        if (!value)
            return std::nullopt;
        curve << *value;
    }
    // QML's curve lists control points and end points; the end is always (1, 1).
    curve << 1.0 << 1.0;
    return curve;
}

std::optional<QList<ThemeProperty>> shadow(const QString& name, QStringView text)
{
    // "x y blur colour": the colour may contain blanks after its commas, so the lengths
    // are the first three words and the rest is the colour.
    QList<QStringView> words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 4)
        return std::nullopt;
    const auto x = length(words[0]), y = length(words[1]), blur = length(words[2]);
    // The words are views into `text`, so the pointer difference is the colour's offset. In "0 8px
    // 24px rgba(0, 0, 0, 0.4)" the fourth word starts at 11, and everything from there is the
    // colour. `text` must therefore stay the very view that was split.
    const qsizetype colourStart = words[3].data() - text.data();
    const auto colour = parseCssColor(text.sliced(colourStart).trimmed());
    if (!x || !y || !blur || !colour)
        return std::nullopt;
    return QList<ThemeProperty>{{name, *colour},
                                {name + QStringLiteral("OffsetX"), numeric(*x)},
                                {name + QStringLiteral("OffsetY"), numeric(*y)},
                                {name + QStringLiteral("Blur"), numeric(*blur)}};
}

std::optional<QList<ThemeProperty>> parseToken(QStringView cssName, QStringView value)
{
    const QString name = qmlTokenName(cssName);
    const QStringView text = value.trimmed();
    // Font stacks are recognised by the token's name, because a list of family names has no form
    // of its own to test for.
    if (cssName.startsWith(u"--font-family-"))
        return QList<ThemeProperty>{{name, fontStack(text)}};
    if (const auto colour = parseCssColor(text))
        return QList<ThemeProperty>{{name, *colour}};
    if (const auto curve = bezier(text))
        return QList<ThemeProperty>{{name, *curve}};
    // "250ms" also ends in "s", but cutting only that leaves "250m", which is no number, so the
    // two duration forms cannot be confused.
    if (const auto ms = withSuffix(text, u"ms"))
        return QList<ThemeProperty>{{name, int(std::lround(*ms))}};
    // Rounds because the product may land just below a whole number, where truncation would lose a
    // millisecond; "0.38s" gives 380.
    if (const auto seconds = withSuffix(text, u"s"))
        return QList<ThemeProperty>{{name, int(std::lround(*seconds * 1000))}};
    if (const auto px = withSuffix(text, u"px"))
        return QList<ThemeProperty>{{name, numeric(*px)}};
    if (const auto plain = number(text))
        return QList<ThemeProperty>{{name, numeric(*plain)}};
    return shadow(name, text);
}

} // namespace

QJsonObject builtInTokens()
{
    QFile file(QStringLiteral(":/kelu/ui/theme/tokens.json"));
    // A file that cannot be opened, like one that is not valid JSON, gives an empty object;
    // themeProperties then returns nothing and reports no errors.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString qmlTokenName(QStringView cssName)
{
    QString name;
    bool upper = false;
    for (const QChar c : cssName.startsWith(u"--") ? cssName.sliced(2) : cssName) {
        if (c == u'-') {
            // A hyphen is dropped and marks the next character for upper case, except before the
            // first one, so names start as written. Digits have no upper case, hence "space4".
            // Repeated hyphens count as one, so token names that differ only in that would share a
            // QML name.
            upper = !name.isEmpty();
            continue;
        }
        name += upper ? c.toUpper() : c;
        upper = false;
    }
    return name;
}

std::optional<QColor> parseCssColor(QStringView text)
{
    // The length and "#" tests are needed because QColor also reads colour names and other hex
    // lengths, which are not token forms.
    if (text.size() == 7 && text.front() == u'#') {
        const QColor colour = QColor::fromString(text);
        return colour.isValid() ? std::optional(colour) : std::nullopt;
    }
    const auto args = functionArguments(text, u"rgba");
    if (!args || args->size() != 4)
        return std::nullopt;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const auto value = number((*args)[i]);
        // Checked before the cast to int, so "256", "-1" and "127.5" reject the colour instead of
        // being clamped or cut.
        if (!value || *value < 0 || *value > 255 || *value != std::floor(*value))
            return std::nullopt;
        channels[i] = int(*value);
    }
    const auto alpha = number((*args)[3]);
    if (!alpha || *alpha < 0 || *alpha > 1)
        return std::nullopt;
    QColor colour(channels[0], channels[1], channels[2]);
    colour.setAlphaF(float(*alpha));
    return colour;
}

QList<ThemeProperty> themeProperties(const QJsonObject& tokens, QStringList* errors)
{
    QList<ThemeProperty> properties;
    // QJsonObject iterates in key order, so the result does not follow the order in the file. One
    // shadow token adds four properties, so the counts of tokens and properties differ.
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        // A value that is not a JSON string, such as a bare 4, is reported like an unknown form;
        // numbers must be written as "4".
        const auto parsed = it->isString() ? parseToken(it.key(), it->toString()) : std::nullopt;
        if (parsed)
            properties << *parsed;
        else if (errors)
            errors->append(it.key());
    }
    return properties;
}

} // namespace kelu::ui
