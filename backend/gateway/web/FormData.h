#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace kelu::backend
{

// The fields of an application/x-www-form-urlencoded body ('+' is a blank, %XX a byte of
// UTF-8). Of repeated names the first counts.
QHash<QString, QString> parseFormData(const QByteArray& body);

} // namespace kelu::backend
