/*
 * Reads the second factors out of a user reply and picks the one a sign-in can be confirmed with.
 * The reading is strict: one malformed entry voids the whole list.
 */
#include "account/Factors.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kelu::account
{

namespace
{

std::optional<Factor> readFactor(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QLatin1String("id"));
    const QJsonValue type = o.value(QLatin1String("factor_type"));
    const QJsonValue status = o.value(QLatin1String("status"));
    const QJsonValue name = o.value(QLatin1String("friendly_name"));
    if (!id.isString() || id.toString().isEmpty() || !type.isString() || !status.isString())
        return std::nullopt;
    // The name may be null or missing, but any other type, such as a number, makes the factor
    // invalid.
    if (!name.isString() && !name.isNull() && !name.isUndefined())
        return std::nullopt;
    Factor factor{id.toString(), type.toString(), status.toString(), std::nullopt};
    if (name.isString())
        factor.friendlyName = name.toString();
    return factor;
}

} // namespace

std::optional<QList<Factor>> readFactors(const QJsonValue& userReply)
{
    if (!userReply.isObject())
        return std::nullopt;
    const QJsonValue list = userReply.toObject().value(QLatin1String("factors"));
    // An empty list says that the account has no factors, while nullopt says that the reply could
    // not be read.
    if (list.isNull() || list.isUndefined())
        return QList<Factor>();
    if (!list.isArray())
        return std::nullopt;
    QList<Factor> factors;
    for (const QJsonValue& item : list.toArray()) {
        std::optional<Factor> factor = readFactor(item);
        // Skipping the entry instead could make an account with a second factor look like one
        // without.
        if (!factor)
            return std::nullopt;
        factors.append(std::move(*factor));
    }
    return factors;
}

std::optional<Factor> verifiedTotp(const QList<Factor>& factors)
{
    // Given an unverified and then a verified "totp", the second is returned.
    for (const Factor& f : factors) {
        if (f.factorType == QLatin1String("totp") && f.status == QLatin1String("verified"))
            return f;
    }
    return std::nullopt;
}

} // namespace kelu::account
