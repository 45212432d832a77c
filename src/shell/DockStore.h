#pragma once

#include "services/ShellRecords.h"

#include <QMap>
#include <QString>
#include <optional>

class QJsonObject;

namespace kelu::shell
{

// The shell speaks the records of the services it implements.
using services::DockSide;
using services::dockSideFromString;
using services::toString;

// The dock settings of this computer, kept in dock.json.
struct DockStore {
    QMap<QString, double> positions; // monitor key → 0 (top) … 1 (bottom); may hold non-finite values
    bool collapsed = false;
    bool autoHide = false;
    DockSide side = DockSide::Right;

    friend bool operator==(const DockStore&, const DockStore&) = default;
};

// Reads the file's object: the four known keys, other keys ignored, missing keys take
// their default; a value of the wrong type makes the whole file count as absent.
std::optional<DockStore> dockStoreFromJson(const QJsonObject& object);
// The file's text: two-space indentation, keys in their fixed order, non-finite positions
// as null.
QByteArray dockStoreToJson(const DockStore& store);

// Missing, unreadable or malformed files give the default store.
DockStore loadDockStore(const QString& path);
// A failed write is the caller's to ignore; answers the file system's message.
std::optional<QString> saveDockStore(const QString& path, const DockStore& store);

} // namespace kelu::shell
