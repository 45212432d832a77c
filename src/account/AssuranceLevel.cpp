/*
 * Splits a token at its dots, decodes the second part and looks up one claim in it, where each
 * step that fails ends the reading with Aal1.
 */
#include "account/AssuranceLevel.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelu::account
{

AssuranceLevel readAssuranceLevel(const QString& accessToken)
{
    const QList<QStringView> parts = QStringView(accessToken).split(QLatin1Char('.'));
    if (parts.size() < 2)
        return AssuranceLevel::Aal1;
    // AbortOnBase64DecodingErrors matters here: without it Qt skips illegal characters and decodes
    // what is left.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return AssuranceLevel::Aal1;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
    if (doc.isObject() && doc.object().value(QLatin1String("aal")).toString() == QLatin1String("aal2"))
        return AssuranceLevel::Aal2;
    return AssuranceLevel::Aal1;
}

} // namespace kelu::account
