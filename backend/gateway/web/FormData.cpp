/*
 * Splits a posted form body at '&' and each pair at its first '=', then decodes both halves.
 */
#include "web/FormData.h"

namespace kelu::backend
{

namespace
{
QString decodeComponent(QByteArray text)
{
    // This must come before percent decoding, or an encoded plus would turn into a blank:
    // "a%2Bb+c" gives "a+b c".
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}
} // namespace

QHash<QString, QString> parseFormData(const QByteArray& body)
{
    QHash<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const QString name = decodeComponent(equals < 0 ? pair : pair.left(equals));
        const QString value = equals < 0 ? QString() : decodeComponent(pair.mid(equals + 1));
        if (!fields.contains(name))
            fields.insert(name, value);
    }
    return fields;
}

} // namespace kelu::backend
