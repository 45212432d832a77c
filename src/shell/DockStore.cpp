/*
 * Turns the dock settings into JSON text and back, and reads and writes them on disk. Loading
 * passes the file's object through the parser and falls back to a default store when either step
 * yields nothing; saving passes the serializer's bytes to an atomic write. Parser and serializer
 * each spell out the key names, so a key renamed in one must be renamed in the other or the saved
 * value is ignored on the next load.
 */
#include "shell/DockStore.h"

#include "store/settings/SettingsFile.h"

#include <QJsonObject>
#include <cmath>

namespace kelu::shell
{

std::optional<DockStore> dockStoreFromJson(const QJsonObject& object)
{
    DockStore store;
    if (const QJsonValue v = object.value(QLatin1String("positions")); !v.isUndefined()) {
        if (!v.isObject())
            return std::nullopt;
        const QJsonObject positions = v.toObject();
        for (auto it = positions.begin(); it != positions.end(); ++it) {
            // null stands for a position that was not a finite number when written.
            if (it.value().isNull())
                store.positions.insert(it.key(), std::nan(""));
            else if (it.value().isDouble())
                store.positions.insert(it.key(), it.value().toDouble());
            else
                return std::nullopt;
        }
    }
    // Answers false only for a value that is present with the wrong type; a missing key answers
    // true and leaves `out` at the struct's default.
    const auto readBool = [&object](const char* key, bool& out) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isBool())
            return false;
        out = v.toBool();
        return true;
    };
    if (!readBool("collapsed", store.collapsed) || !readBool("auto_hide", store.autoHide))
        return std::nullopt;
    if (const QJsonValue v = object.value(QLatin1String("side")); !v.isUndefined()) {
        // A value that is no string and a string that names no side both end up empty here, and so
        // reject the whole object.
        const auto side = v.isString() ? dockSideFromString(v.toString()) : std::nullopt;
        if (!side)
            return std::nullopt;
        store.side = *side;
    }
    return store;
}

QByteArray dockStoreToJson(const DockStore& store)
{
    QJsonObject positions;
    // JSON has no number for NaN or infinity. Both become null, so an infinite position comes back
    // from the file as NaN.
    for (auto it = store.positions.begin(); it != store.positions.end(); ++it)
        positions.insert(it.key(), std::isfinite(it.value()) ? QJsonValue(it.value()) : QJsonValue());
    return store::toIndentedJson(store::OrderedJsonObject{
        {QStringLiteral("positions"), positions},
        {QStringLiteral("collapsed"), store.collapsed},
        {QStringLiteral("auto_hide"), store.autoHide},
        {QStringLiteral("side"), toString(store.side)},
    });
}

DockStore loadDockStore(const QString& path)
{
    if (const auto object = store::readSettingsFile(path))
        if (auto parsed = dockStoreFromJson(*object))
            return *parsed;
    return {};
}

std::optional<QString> saveDockStore(const QString& path, const DockStore& dock)
{
    return store::writeFileAtomically(path, dockStoreToJson(dock));
}

} // namespace kelu::shell
