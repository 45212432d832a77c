#pragma once

// Row and mutation ids: UUID version 7 for new rows and mutations, UUID version 5
// for the two derived kinds of ids, and the UUID text check.

#include "core/Clock.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace kelu::sync
{

// The fixed namespace of the derived (version 5) ids.
inline constexpr char16_t kIdNamespace[] = u"6b3f1c9e-2d4a-5e8f-9a1b-7c2d3e4f5a6b";

// Fills the span with random bytes.
using RandomBytes = std::function<void(std::span<std::uint8_t>)>;
// The system's cryptographic random generator (QRandomGenerator::system()).
RandomBytes systemRandomBytes();

// The UUID version 7 of `unixMs` (48-bit big-endian milliseconds; values outside 0 … 2^48-1
// are clamped) and 10 random bytes (74 of their bits are used: the top 4 of byte 0 and the
// top 2 of byte 2 give way to the version and the variant), as 36 lower-case characters.
QString uuidV7(qint64 unixMs, std::span<const std::uint8_t, 10> random);

// A new id per call: a UUID version 7 of the clock's current time and fresh random bytes.
// Tests hand the action catalogue any function they like (fixed or counted ids).
using IdSource = std::function<QString()>;

// Makes new UUID version 7 ids from the clock and the random source; the clock must outlive it.
class UuidV7Generator
{
public:
    UuidV7Generator(const core::Clock& clock, RandomBytes random);
    QString next() const;
    // This generator as an IdSource (it refers to this object, which must outlive it).
    IdSource source() const;

private:
    const core::Clock& m_clock;
    RandomBytes m_random;
};

// An IdSource over the clock (kept by reference) and the random source.
IdSource makeIdSource(const core::Clock& clock, RandomBytes random = systemRandomBytes());

// RFC 4122 name-based id, SHA-1 (version 5, variant 10) of the UTF-8 bytes of `name` under
// `ns` (a UUID text), as 36 lower-case characters. Empty when `ns` is not a UUID.
QString uuidV5(QStringView ns, QStringView name);

// The id of the next instance of a repeating task: uuidV5(kIdNamespace, origin id + ":" +
// next due date `YYYY-MM-DD`), so that every device completing the same occurrence makes
// the same row.
QString repeatInstanceId(const QString& originTaskId, const QString& nextDueDate);
// The id of the list that mirrors a Google task list: uuidV5(kIdNamespace, "google_tasklist:"
// + user id + ":" + Google list id).
QString googleMirrorListId(const QString& userId, const QString& googleListId);
// The names hashed by the two functions above.
QString repeatInstanceName(const QString& originTaskId, const QString& nextDueDate);
QString googleMirrorListName(const QString& userId, const QString& googleListId);

// A UUID text: 8-4-4-4-12 hexadecimal digits (either case) with hyphens, 36 characters.
bool isUuid(QStringView text);
// What may be placed into a query string as an id: 36 characters, each a
// hexadecimal digit or a hyphen.
bool isQueryId(QStringView text);
// The version nibble of a UUID text, or -1 when it is not one.
int uuidVersion(QStringView text);

} // namespace kelu::sync
