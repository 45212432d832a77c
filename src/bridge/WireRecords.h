#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelu::bridge
{

// The records that cross the bridge, with the field names of the wire. fromJson answers
// nothing when a field is missing or of the wrong type.

struct DockMode {
    bool collapsed = false;
    bool autoHide = false;
    QString side = QStringLiteral("right");
    bool tab = false;

    QJsonObject toJson() const;
    static std::optional<DockMode> fromJson(const QJsonValue& v);
    friend bool operator==(const DockMode&, const DockMode&) = default;
};

struct PanelStatus {
    bool visible = false;
    std::optional<QString> view;
    bool focusMode = false;

    QJsonObject toJson() const;
    static std::optional<PanelStatus> fromJson(const QJsonValue& v);
    friend bool operator==(const PanelStatus&, const PanelStatus&) = default;
};

// Payload of panel:show.
struct PanelShow {
    QString view;
    double requestedAt = 0;
    std::optional<QString> intent; // capture, command or none
    QString source;                // click, hotkey, tray, other

    QJsonObject toJson() const;
    static std::optional<PanelShow> fromJson(const QJsonValue& v);
    friend bool operator==(const PanelShow&, const PanelShow&) = default;
};

struct HotkeyStatus {
    QString action;
    QString accelerator;
    std::optional<QString> problem;
    QStringList suggestions;

    QJsonObject toJson() const;
    static std::optional<HotkeyStatus> fromJson(const QJsonValue& v);
    friend bool operator==(const HotkeyStatus&, const HotkeyStatus&) = default;
};

struct Privacy {
    bool hideFromCapture = true;
    bool applied = true;
    bool hideInFullscreen = true;

    QJsonObject toJson() const;
    static std::optional<Privacy> fromJson(const QJsonValue& v);
    friend bool operator==(const Privacy&, const Privacy&) = default;
};

struct UpdaterStatus {
    bool enabled = false;
    QString currentVersion;

    QJsonObject toJson() const;
    static std::optional<UpdaterStatus> fromJson(const QJsonValue& v);
    friend bool operator==(const UpdaterStatus&, const UpdaterStatus&) = default;
};

// Payload of game:hint.
struct GameHint {
    bool unlocked = false;
    double roundsLeft = 0;

    QJsonObject toJson() const;
    static std::optional<GameHint> fromJson(const QJsonValue& v);
    friend bool operator==(const GameHint&, const GameHint&) = default;
};

// What the local database holds: rows per table, the outbox, the pull cursor and the
// user the cache belongs to.
struct LoadResult {
    QJsonObject rows; // table name → array of rows
    QJsonArray outbox;
    std::optional<qint64> cursor;
    std::optional<QString> userId;

    QJsonObject toJson() const;
    static std::optional<LoadResult> fromJson(const QJsonValue& v);
    friend bool operator==(const LoadResult&, const LoadResult&) = default;
};

template <typename T> QJsonArray toJsonArray(const QList<T>& list)
{
    QJsonArray out;
    for (const T& item : list)
        out.append(item.toJson());
    return out;
}

template <typename T> std::optional<QList<T>> listFromJson(const QJsonValue& v)
{
    if (!v.isArray())
        return std::nullopt;
    QList<T> out;
    for (const auto& item : v.toArray()) {
        auto parsed = T::fromJson(item);
        if (!parsed)
            return std::nullopt;
        out.append(*parsed);
    }
    return out;
}

} // namespace kelu::bridge
