#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>
#include <ranges>

namespace kelu::sync
{

// Sort keys are fractional indexes: texts that order rows by plain code-unit comparison
// and between any two of which another key can always be made, so a move rewrites one row.
//
// A key is an integer part (a head letter that fixes its length, then base-62 digits)
// followed by an optional fraction of digits that never ends in the zero digit.

// The 62 digits in ascending order.
inline constexpr QStringView kSortKeyDigits =
    u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The first key ever made, and the key stored for rows inserted without one.
inline constexpr QStringView kFirstSortKey = u"a0";

// A new key, or the reason none could be made.
struct SortKeyResult {
    QString key;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Several new keys, or the reason none could be made.
struct SortKeyRunResult {
    QStringList keys;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Why `key` is not a valid sort key ("ungültiger Sortierschlüssel a00", "ungültiger
// Schlüssel-Kopf ~", "ungültiger Schlüssel b0"); empty when it is valid.
QString sortKeyError(QStringView key);
bool isValidSortKey(QStringView key);

// A key strictly between `before` and `after`; a missing side means the open end.
// Fails when either key is invalid, when `before` is not below `after` ("a1 >= a0"), or
// when the integer range is exhausted ("kein kleinerer Schlüssel", "kein größerer
// Schlüssel").
SortKeyResult keyBetween(const std::optional<QString>& before, const std::optional<QString>& after);

// `count` ascending keys strictly between `before` and `after`, spread so that neither
// end grows faster than it must. With both sides open they are "a0", "a1", "a2", …, each
// the key after the previous one.
SortKeyRunResult keysBetween(const std::optional<QString>& before, const std::optional<QString>& after,
                             int count);

// Rows order by key, and rows with equal keys (two devices can write the same one) by id,
// so every device shows the same order.
int compareSortKeys(QStringView keyA, QStringView idA, QStringView keyB, QStringView idB);

// The key that moves the entry at `from` of a sequence of `count` entries in key order to
// place `to` of the sequence without it, reading the i-th entry's key through `keyAt`: a key
// between its new neighbours. Nothing when those are not strictly ordered (two devices can
// write the same key) or no key fits between them.
std::optional<QString> keyForMove(qsizetype count, qsizetype from, qsizetype to,
                                  const std::function<QString(qsizetype)>& keyAt);

// The key after the greatest valid key in `keys`, or the first key when there is none.
// Malformed keys that arrived from elsewhere are passed over: one bad row must not stop
// every new row from getting a key. Never fails.
QString keyAfterGreatest(const QStringList& keys);

// The same over any range of rows, reading each row's key through `key`
// (for example `nextAppendKey(tasks, &Task::sortKey)`).
template <std::ranges::input_range Rows, typename KeyOf> QString nextAppendKey(const Rows& rows, KeyOf key)
{
    std::optional<QString> greatest;
    for (const auto& row : rows) {
        QString candidate = std::invoke(key, row);
        if ((!greatest || *greatest < candidate) && isValidSortKey(candidate))
            greatest = std::move(candidate);
    }
    return keyBetween(greatest, std::nullopt).key;
}

} // namespace kelu::sync
