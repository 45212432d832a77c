#include "sync/domain/SortKey.h"

#include <algorithm>

namespace kelu::sync
{

namespace
{

constexpr int kBase = 62;
constexpr QChar kZeroDigit = u'0';
constexpr QChar kLastDigit = u'z';

// The digit's value, or -1 for a character outside the alphabet.
int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'Z')
        return 10 + (u - u'A');
    if (u >= u'a' && u <= u'z')
        return 36 + (u - u'a');
    return -1;
}

QChar digitOf(int value)
{
    return kSortKeyDigits[value];
}

// The length of the integer part a head letter announces, or 0 when it is no head.
int integerLength(QChar head)
{
    const char16_t u = head.unicode();
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 2;
    if (u >= u'A' && u <= u'Z')
        return u'Z' - u + 2;
    return 0;
}

const QString& smallestInteger()
{
    static const QString smallest = QChar(u'A') + QString(26, kZeroDigit);
    return smallest;
}

QString withDetail(const QString& text, QStringView detail)
{
    return detail.isEmpty() ? text : text + u' ' + detail.toString();
}

QString invalidKey(QStringView key)
{
    return withDetail(QStringLiteral("ungültiger Sortierschlüssel"), key);
}

// Thrown inside this file only, so the recursive midpoint can stop at any depth;
// every public entry point turns it into an error text.
struct KeyFailure {
    QString text;
};

// A digit string strictly between `low` and `high` (none = above every fraction), made
// as short as the neighbours allow. Written as a loop rather than by recursion on the
// remaining digits: a key grown long by repeated inserts at one place would otherwise cost
// time quadratic in its length.
QString midpoint(QStringView low, std::optional<QStringView> high)
{
    QString out;
    for (;;) {
        if (high && low.compare(*high) >= 0)
            throw KeyFailure{low.toString() + QStringLiteral(" >= ") + high->toString()};
        if ((!low.isEmpty() && low.back() == kZeroDigit) ||
            (high && !high->isEmpty() && high->back() == kZeroDigit))
            throw KeyFailure{QStringLiteral("Endnull")};

        if (high) {
            // Keep the common prefix (a missing digit of `low` counts as zero).
            qsizetype n = 0;
            while (n < high->size() && (n < low.size() ? low[n] : kZeroDigit) == (*high)[n])
                ++n;
            if (n > 0) {
                out += high->left(n);
                low = low.mid(std::min(n, low.size()));
                high = high->mid(n);
                continue;
            }
        }

        const int lowDigit = low.isEmpty() ? 0 : digitValue(low.front());
        const int highDigit = high ? digitValue(high->front()) : kBase;
        if (highDigit - lowDigit > 1) {
            out += digitOf((lowDigit + highDigit + 1) / 2);
            return out;
        }
        if (high && high->size() > 1) {
            out += high->front();
            return out;
        }
        out += digitOf(lowDigit);
        if (!low.isEmpty())
            low = low.mid(1);
        high.reset();
    }
}

// The next larger integer part, or none after the largest.
std::optional<QString> incrementInteger(QStringView integer)
{
    const QChar head = integer.front();
    QString digits = integer.mid(1).toString();
    bool carry = true;
    for (qsizetype i = digits.size() - 1; carry && i >= 0; --i) {
        const int d = digitValue(digits[i]) + 1;
        if (d == kBase) {
            digits[i] = kZeroDigit;
        } else {
            digits[i] = digitOf(d);
            carry = false;
        }
    }
    if (!carry)
        return head + digits;
    if (head == u'Z')
        return QStringLiteral("a0");
    if (head == u'z')
        return std::nullopt;
    const QChar next(head.unicode() + 1);
    if (next > u'a')
        digits.append(kZeroDigit);
    else
        digits.chop(1);
    return next + digits;
}

// The next smaller integer part, or none below the smallest.
std::optional<QString> decrementInteger(QStringView integer)
{
    const QChar head = integer.front();
    QString digits = integer.mid(1).toString();
    bool borrow = true;
    for (qsizetype i = digits.size() - 1; borrow && i >= 0; --i) {
        const int d = digitValue(digits[i]) - 1;
        if (d < 0) {
            digits[i] = kLastDigit;
        } else {
            digits[i] = digitOf(d);
            borrow = false;
        }
    }
    if (!borrow)
        return head + digits;
    if (head == u'a')
        return QStringLiteral("Zz");
    if (head == u'A')
        return std::nullopt;
    const QChar previous(head.unicode() - 1);
    if (previous < u'Z')
        digits.append(kLastDigit);
    else
        digits.chop(1);
    return previous + digits;
}

QString keyBetweenOrThrow(const std::optional<QString>& before, const std::optional<QString>& after)
{
    for (const auto* key : {&before, &after}) {
        if (*key) {
            if (QString error = sortKeyError(**key); !error.isEmpty())
                throw KeyFailure{error};
        }
    }
    if (before && after && *before >= *after)
        throw KeyFailure{*before + QStringLiteral(" >= ") + *after};

    if (!before && !after)
        return kFirstSortKey.toString();

    if (!before) {
        const QStringView b(*after);
        const QStringView integer = b.left(integerLength(b.front()));
        const QStringView fraction = b.mid(integer.size());
        if (integer == smallestInteger())
            return integer.toString() + midpoint(u"", fraction);
        if (!fraction.isEmpty())
            return integer.toString();
        std::optional<QString> lower = decrementInteger(integer);
        if (!lower)
            throw KeyFailure{QStringLiteral("kein kleinerer Schlüssel")};
        // The integer below "A00…01" is the smallest integer, which is no valid key on its
        // own; a fraction after it still sorts below `after`.
        if (*lower == smallestInteger())
            return *lower + midpoint(u"", std::nullopt);
        return *lower;
    }

    const QStringView a(*before);
    const QStringView integerA = a.left(integerLength(a.front()));
    const QStringView fractionA = a.mid(integerA.size());

    if (!after) {
        if (std::optional<QString> higher = incrementInteger(integerA))
            return *higher;
        return integerA.toString() + midpoint(fractionA, std::nullopt);
    }

    const QStringView b(*after);
    const QStringView integerB = b.left(integerLength(b.front()));
    if (integerA == integerB)
        return integerA.toString() + midpoint(fractionA, b.mid(integerB.size()));
    std::optional<QString> higher = incrementInteger(integerA);
    if (!higher)
        throw KeyFailure{QStringLiteral("kein größerer Schlüssel")};
    if (*higher < b)
        return *higher;
    return integerA.toString() + midpoint(fractionA, std::nullopt);
}

void appendKeysBetween(const std::optional<QString>& before, const std::optional<QString>& after, int count,
                       QStringList& out)
{
    if (count <= 0)
        return;
    if (count == 1) {
        out.append(keyBetweenOrThrow(before, after));
        return;
    }
    if (!after) {
        // Appending: each key is the one after the previous.
        QString key = keyBetweenOrThrow(before, std::nullopt);
        out.append(key);
        for (int i = 1; i < count; ++i) {
            key = keyBetweenOrThrow(key, std::nullopt);
            out.append(key);
        }
        return;
    }
    if (!before) {
        // Prepending: each key is the one before the previous, listed in ascending order.
        QStringList run;
        QString key = keyBetweenOrThrow(std::nullopt, after);
        run.append(key);
        for (int i = 1; i < count; ++i) {
            key = keyBetweenOrThrow(std::nullopt, key);
            run.append(key);
        }
        std::reverse(run.begin(), run.end());
        out.append(run);
        return;
    }
    // Between two neighbours: halve the gap, so keys grow with log(count), not count.
    const int lower = count / 2;
    const QString middle = keyBetweenOrThrow(before, after);
    appendKeysBetween(before, middle, lower, out);
    out.append(middle);
    appendKeysBetween(middle, after, count - lower - 1, out);
}

} // namespace

QString sortKeyError(QStringView key)
{
    const int length = key.isEmpty() ? 0 : integerLength(key.front());
    if (length == 0)
        return withDetail(QStringLiteral("ungültiger Schlüssel-Kopf"), key.left(1));
    if (key.size() < length)
        return withDetail(QStringLiteral("ungültiger Schlüssel"), key);
    for (QChar c : key) {
        if (digitValue(c) < 0)
            return invalidKey(key);
    }
    if (key.size() > length && key.back() == kZeroDigit)
        return invalidKey(key);
    if (key == smallestInteger())
        return invalidKey(key);
    return {};
}

bool isValidSortKey(QStringView key)
{
    return sortKeyError(key).isEmpty();
}

SortKeyResult keyBetween(const std::optional<QString>& before, const std::optional<QString>& after)
{
    try {
        return {keyBetweenOrThrow(before, after), {}};
    } catch (const KeyFailure& failure) {
        return {{}, failure.text};
    }
}

SortKeyRunResult keysBetween(const std::optional<QString>& before, const std::optional<QString>& after,
                             int count)
{
    QStringList keys;
    try {
        if (count > 0)
            keys.reserve(count);
        appendKeysBetween(before, after, count, keys);
        return {keys, {}};
    } catch (const KeyFailure& failure) {
        return {{}, failure.text};
    }
}

int compareSortKeys(QStringView keyA, QStringView idA, QStringView keyB, QStringView idB)
{
    if (const int byKey = keyA.compare(keyB); byKey != 0)
        return byKey < 0 ? -1 : 1;
    const int byId = idA.compare(idB);
    return byId < 0 ? -1 : (byId > 0 ? 1 : 0);
}

std::optional<QString> keyForMove(qsizetype count, qsizetype from, qsizetype to,
                                  const std::function<QString(qsizetype)>& keyAt)
{
    // The neighbours are counted in the sequence without the moved entry.
    const auto remainingAt = [&](qsizetype i) { return keyAt(i < from ? i : i + 1); };
    std::optional<QString> before;
    std::optional<QString> after;
    if (to - 1 >= 0)
        before = remainingAt(to - 1);
    if (to < count - 1)
        after = remainingAt(to);
    if (before && after && !(*before < *after))
        return std::nullopt;
    const SortKeyResult key = keyBetween(before, after);
    if (!key.ok())
        return std::nullopt;
    return key.key;
}

QString keyAfterGreatest(const QStringList& keys)
{
    return nextAppendKey(keys, std::identity{});
}

} // namespace kelu::sync
