#pragma once

// Whether a device ended with the server's rows: the rows of one table as the device holds
// them against the rows the server lets its user see, field by field over the fields the
// device syncs. Only differences of representation are evened out (an instant's offset and
// precision, a time of day with or without seconds); anything else counts.

#include "sync/wire/Backend.h"
#include "sync/wire/BackendTransport.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace kelu::soak
{

// The value in the form both sides are compared in.
QJsonValue comparable(QStringView field, const QJsonValue& value);

// One line per difference, by row id: a row only one side holds, or a field whose values
// differ (a field missing from a row differs from one that is null). Empty when equal.
QStringList rowDifferences(QStringView table, std::span<const char* const> fields,
                           const QList<QJsonObject>& device, const QList<QJsonObject>& server);

// Reads rows as one user sees them, over a connection of its own.
class ServerRows
{
public:
    ServerRows(const QString& baseUrl, const QString& publishableKey, const QString& accessToken);

    // Every row of the table the user may see, with these fields; nothing when the read
    // failed (error() says why).
    std::optional<QList<QJsonObject>> read(const QString& table, std::span<const char* const> fields);
    const QString& error() const { return m_error; }

private:
    sync::NetworkTransport m_transport;
    sync::BackendClient m_client;
    QString m_error;
};

} // namespace kelu::soak
