/*
 * Decodes a command's JSON arguments into Qt types by key. The mandatory accessors fetch the value
 * through one lookup that throws when the key is absent, then check its JSON type before
 * converting, so Qt's silent fallback to a default value never hides a mistyped argument. Both
 * failures leave as ArgumentError with a German text naming command and key.
 */
#include "store/Args.h"

namespace kelu::store
{

Args::Args(QString command, QJsonObject values) : m_command(std::move(command)), m_values(std::move(values))
{
}

QJsonValue Args::required(const QString& key) const
{
    const auto it = m_values.constFind(key);
    // Only an absent key fails here; an explicit null passes and is refused by the caller's type
    // check.
    if (it == m_values.constEnd())
        throw ArgumentError(QStringLiteral("Befehl %1: Argument „%2“ fehlt").arg(m_command, key));
    return *it;
}

void Args::wrongType(const QString& key, const char* expected) const
{
    // The multi-argument arg() substitutes in one pass, so a key that itself contains "%3" stays
    // literal.
    throw ArgumentError(QStringLiteral("Befehl %1: Argument „%2“ muss %3 sein")
                            .arg(m_command, key, QString::fromUtf8(expected)));
}

std::optional<qint64> Args::asInteger(const QJsonValue& v)
{
    // toInteger() answers its default for anything that is not a whole number within
    // the 64-bit range; two different defaults tell that case apart from a real value.
    if (!v.isDouble())
        return std::nullopt;
    // For 1.5 the calls give 0 and 1, so it is refused; a real 0 gives 0 twice and is accepted.
    const qint64 a = v.toInteger(0);
    const qint64 b = v.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

QString Args::string(const QString& key) const
{
    const QJsonValue v = required(key);
    if (!v.isString())
        wrongType(key, "ein Text");
    return v.toString();
}

bool Args::boolean(const QString& key) const
{
    const QJsonValue v = required(key);
    if (!v.isBool())
        wrongType(key, "ein Wahrheitswert");
    return v.toBool();
}

double Args::number(const QString& key) const
{
    const QJsonValue v = required(key);
    if (!v.isDouble())
        wrongType(key, "eine Zahl");
    return v.toDouble();
}

qint64 Args::integer(const QString& key) const
{
    const auto n = asInteger(required(key));
    if (!n)
        wrongType(key, "eine ganze Zahl");
    // Dereferencing is valid because wrongType never returns.
    return *n;
}

QJsonArray Args::array(const QString& key) const
{
    const QJsonValue v = required(key);
    if (!v.isArray())
        wrongType(key, "eine Liste");
    return v.toArray();
}

QJsonArray Args::objectArray(const QString& key) const
{
    const QJsonArray a = array(key);
    // An empty list passes; one non-object refuses the whole argument.
    for (const auto& item : a)
        if (!item.isObject())
            wrongType(key, "eine Liste von Objekten");
    return a;
}

QStringList Args::stringArray(const QString& key) const
{
    QStringList out;
    for (const auto& item : array(key)) {
        if (!item.isString())
            wrongType(key, "eine Liste von Texten");
        out << item.toString();
    }
    return out;
}

std::optional<QString> Args::nullableString(const QString& key) const
{
    // value() yields Undefined for a missing key where required() would throw.
    const QJsonValue v = m_values.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        wrongType(key, "ein Text oder null");
    return v.toString();
}

std::optional<qint64> Args::nullableInteger(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const auto n = asInteger(v);
    if (!n)
        wrongType(key, "eine ganze Zahl oder null");
    return n;
}

} // namespace kelu::store
