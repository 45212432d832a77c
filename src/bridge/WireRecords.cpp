/*
 * Turns the bridge's records into JSON objects and back. Writing puts every field under its wire
 * name, with an empty optional as an explicit null. Reading first requires a JSON object, then
 * takes the fields one by one through Reader and gives up at the first that does not fit, so a
 * caller gets a whole record or nothing. Keys that no reader asks for are ignored. The names are
 * spelled out separately in toJson and fromJson and have to be changed together.
 */
#include "bridge/WireRecords.h"

namespace kelu::bridge
{

namespace
{

// Field readers: each answers false when the field is missing or of another type.
struct Reader {
    // Borrowed, not copied: the object has to outlive the reader, which is why each fromJson keeps
    // its own named object next to it.
    const QJsonObject& o;

    bool boolean(const char* key, bool& out) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        // A missing key reads as undefined, which is not a bool either, so this one test covers
        // both failures.
        if (!v.isBool())
            return false;
        out = v.toBool();
        return true;
    }
    bool number(const char* key, double& out) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        // JSON has a single number type, so whole numbers pass here as well: 3 and 3.5 are both
        // accepted.
        if (!v.isDouble())
            return false;
        out = v.toDouble();
        return true;
    }
    bool text(const char* key, QString& out) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            return false;
        out = v.toString();
        return true;
    }
    // More lenient than the other readers: a missing or null field succeeds and empties the
    // target, and only a value of another type, such as a number, fails.
    bool nullableText(const char* key, std::optional<QString>& out) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isNull() || v.isUndefined()) {
            out.reset();
            return true;
        }
        if (!v.isString())
            return false;
        out = v.toString();
        return true;
    }
};

// A default-built QJsonValue is null, so the key stays in the object and nullableText reads it
// back as an empty optional.
QJsonValue nullable(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

} // namespace

QJsonObject DockMode::toJson() const
{
    return {{QStringLiteral("collapsed"), collapsed},
            {QStringLiteral("autoHide"), autoHide},
            {QStringLiteral("side"), side},
            {QStringLiteral("tab"), tab}};
}

std::optional<DockMode> DockMode::fromJson(const QJsonValue& v)
{
    // toObject gives an empty object for a value of another type, so the reader can be set up
    // before the isObject test below.
    const QJsonObject o = v.toObject();
    const Reader r{o};
    DockMode m;
    // The chain stops at the first bad field. What was already read into the local record is
    // dropped with it, so no half-filled record gets out.
    if (!v.isObject() || !r.boolean("collapsed", m.collapsed) || !r.boolean("autoHide", m.autoHide) ||
        !r.text("side", m.side) || !r.boolean("tab", m.tab))
        return std::nullopt;
    return m;
}

QJsonObject PanelStatus::toJson() const
{
    return {{QStringLiteral("visible"), visible},
            {QStringLiteral("view"), nullable(view)},
            {QStringLiteral("focusMode"), focusMode}};
}

std::optional<PanelStatus> PanelStatus::fromJson(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    const Reader r{o};
    PanelStatus s;
    // Only the view may be absent; both flags have to be there even when false.
    if (!v.isObject() || !r.boolean("visible", s.visible) || !r.nullableText("view", s.view) ||
        !r.boolean("focusMode", s.focusMode))
        return std::nullopt;
    return s;
}

QJsonObject PanelShow::toJson() const
{
    return {{QStringLiteral("view"), view},
            {QStringLiteral("requestedAt"), requestedAt},
            {QStringLiteral("intent"), nullable(intent)},
            {QStringLiteral("source"), source}};
}

std::optional<PanelShow> PanelShow::fromJson(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    const Reader r{o};
    PanelShow s;
    if (!v.isObject() || !r.text("view", s.view) || !r.number("requestedAt", s.requestedAt) ||
        !r.nullableText("intent", s.intent) || !r.text("source", s.source))
        return std::nullopt;
    return s;
}

QJsonObject HotkeyStatus::toJson() const
{
    return {{QStringLiteral("action"), action},
            {QStringLiteral("accelerator"), accelerator},
            {QStringLiteral("problem"), nullable(problem)},
            {QStringLiteral("suggestions"), QJsonArray::fromStringList(suggestions)}};
}

std::optional<HotkeyStatus> HotkeyStatus::fromJson(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    const Reader r{o};
    HotkeyStatus s;
    if (!v.isObject() || !r.text("action", s.action) || !r.text("accelerator", s.accelerator) ||
        !r.nullableText("problem", s.problem))
        return std::nullopt;
    // The list itself is required: an empty array is fine, a missing key or null is not.
    const QJsonValue suggestions = o.value(QLatin1String("suggestions"));
    if (!suggestions.isArray())
        return std::nullopt;
    for (const auto& item : suggestions.toArray()) {
        // One entry that is not a string rejects the whole status instead of being skipped.
        if (!item.isString())
            return std::nullopt;
        s.suggestions << item.toString();
    }
    return s;
}

QJsonObject Privacy::toJson() const
{
    return {{QStringLiteral("hideFromCapture"), hideFromCapture},
            {QStringLiteral("applied"), applied},
            {QStringLiteral("hideInFullscreen"), hideInFullscreen}};
}

std::optional<Privacy> Privacy::fromJson(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    const Reader r{o};
    Privacy p;
    if (!v.isObject() || !r.boolean("hideFromCapture", p.hideFromCapture) ||
        !r.boolean("applied", p.applied) || !r.boolean("hideInFullscreen", p.hideInFullscreen))
        return std::nullopt;
    return p;
}

QJsonObject UpdaterStatus::toJson() const
{
    return {{QStringLiteral("enabled"), enabled}, {QStringLiteral("currentVersion"), currentVersion}};
}

std::optional<UpdaterStatus> UpdaterStatus::fromJson(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    const Reader r{o};
    UpdaterStatus s;
    if (!v.isObject() || !r.boolean("enabled", s.enabled) || !r.text("currentVersion", s.currentVersion))
        return std::nullopt;
    return s;
}

QJsonObject GameHint::toJson() const
{
    return {{QStringLiteral("unlocked"), unlocked}, {QStringLiteral("roundsLeft"), roundsLeft}};
}

std::optional<GameHint> GameHint::fromJson(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    const Reader r{o};
    GameHint h;
    if (!v.isObject() || !r.boolean("unlocked", h.unlocked) || !r.number("roundsLeft", h.roundsLeft))
        return std::nullopt;
    return h;
}

QJsonObject LoadResult::toJson() const
{
    QJsonObject o{{QStringLiteral("rows"), rows}, {QStringLiteral("outbox"), outbox}};
    // Zero is a cursor like any other and is written as a number; only an absent cursor becomes
    // null.
    o.insert(QStringLiteral("cursor"), cursor ? QJsonValue(*cursor) : QJsonValue());
    o.insert(QStringLiteral("userId"), nullable(userId));
    return o;
}

std::optional<LoadResult> LoadResult::fromJson(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    const Reader r{o};
    LoadResult l;
    const QJsonValue rows = o.value(QLatin1String("rows"));
    const QJsonValue outbox = o.value(QLatin1String("outbox"));
    const QJsonValue cursor = o.value(QLatin1String("cursor"));
    if (!v.isObject() || !rows.isObject() || !outbox.isArray() || !r.nullableText("userId", l.userId))
        return std::nullopt;
    // Iterating the object visits its values, so every table has to hold an array. The rows inside
    // are not looked at here, nor are the outbox entries.
    for (const auto& table : rows.toObject())
        if (!table.isArray())
            return std::nullopt;
    l.rows = rows.toObject();
    l.outbox = outbox.toArray();
    if (!cursor.isNull() && !cursor.isUndefined()) {
        // toInteger answers its default when the number is not a whole one that fits 64 bits.
        // Asking with two different defaults exposes that: 42 gives 42 both times and passes,
        // while 2.5 gives 0 and then 1 and is rejected.
        if (!cursor.isDouble() || cursor.toInteger(0) != cursor.toInteger(1))
            return std::nullopt;
        l.cursor = cursor.toInteger();
    }
    return l;
}

} // namespace kelu::bridge
