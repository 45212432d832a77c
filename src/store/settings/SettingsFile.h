#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace kelu::store
{

// A JSON object whose keys keep the order they were added in (QJsonObject sorts them).
using OrderedJsonObject = std::vector<std::pair<QString, QJsonValue>>;

// JSON text indented by two spaces, keys of the top object in the given order, nested
// objects in key order. Ends without a line break.
QByteArray toIndentedJson(const OrderedJsonObject& object);
QByteArray toIndentedJson(const QJsonValue& value);

// A settings file of this computer: a JSON object in the settings folder. Missing,
// unreadable or malformed files, and files whose top level is not an object, count as
// absent.
std::optional<QJsonObject> readSettingsFile(const QString& path);
// The same for a file's text already read.
std::optional<QJsonObject> settingsObjectFromText(const QByteArray& text);

// Creates the folder chain if missing; answers the file system's message on failure.
std::optional<QString> makeFolderChain(const QString& folder);

// Creates the folder chain if missing and replaces the file's content in one step, so a
// reader never sees half a file. Answers the file system's message on failure.
std::optional<QString> writeSettingsFile(const QString& path, const OrderedJsonObject& object);
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& content);

} // namespace kelu::store
