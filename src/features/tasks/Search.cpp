/*
 * Brings text into one comparable form and scores how well it matches a query. Both sides must
 * pass through normaliseSearchText: fromInput does it for the query, while the caller of
 * matchScore does it for the text. Scoring then compares plainly, with no further folding. Text is
 * walked by code point, so characters made of two UTF-16 units are classified whole.
 */
#include "features/tasks/Search.h"

#include <QChar>
#include <algorithm>

namespace kelu::tasks
{

namespace
{

bool isMark(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// White space as JavaScript's \s sees it, which also counts the byte-order mark.
bool isBlank(char32_t codePoint)
{
    return codePoint == 0xFEFF || QChar::isSpace(codePoint);
}

// The code point ending just before `at` (a surrogate pair counts as one).
char32_t codePointBefore(QStringView text, qsizetype at)
{
    // Needs `at` to be at least 1, which startsAfterSeparator checks first.
    const QChar last = text[at - 1];
    if (last.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2], last);
    return last.unicode();
}

bool startsAfterSeparator(QStringView text, qsizetype at)
{
    return at > 0 && !QChar::isLetterOrNumber(codePointBefore(text, at));
}

// Calls `visit(codePoint, utf16)` for each code point of `text`, a surrogate pair as one.
template <typename Visit> void forEachCodePoint(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(text[i], text[i + 1]), text.mid(i, 2));
            ++i;
        } else {
            visit(char32_t(text[i].unicode()), text.mid(i, 1));
        }
    }
}

} // namespace

QString normaliseSearchText(QStringView text)
{
    // Decomposing splits "é" into "e" and a combining accent, which the next pass can then drop.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    forEachCodePoint(decomposed, [&stripped](char32_t codePoint, QStringView units) {
        if (!isMark(codePoint))
            stripped += units;
    });

    const QString lowered = stripped.toLower();
    QString out;
    out.reserve(lowered.size());
    bool pendingBlank = false;
    forEachCodePoint(lowered, [&](char32_t codePoint, QStringView units) {
        if (isBlank(codePoint)) {
            // A blank is only noted here and written before the next visible character, so leading
            // and trailing ones never reach the result.
            pendingBlank = !out.isEmpty();
            return;
        }
        if (pendingBlank) {
            out += u' ';
            pendingBlank = false;
        }
        // Tested after lowering, so the capital "ẞ", which lowers to "ß", is covered too.
        if (codePoint == U'\u00DF')
            out += QStringLiteral("ss");
        else
            out += units;
    });
    return out;
}

SearchQuery SearchQuery::fromInput(QStringView input)
{
    SearchQuery query;
    query.text = normaliseSearchText(input);
    query.words = query.text.split(u' ', Qt::SkipEmptyParts);
    return query;
}

// Adds points per word, then for the text as a whole. For "shop", the text "web shop" gets 20 for
// the word and 9.2 for its length; "shop" itself gets 30 + 100 + 9.6.
double matchScore(QStringView text, const SearchQuery& query)
{
    if (query.words.isEmpty())
        return 0;
    double score = 0;
    for (const QString& word : query.words) {
        qsizetype at = text.indexOf(word);
        if (at < 0)
            return 0;
        if (at == 0) {
            score += 30;
        } else if (startsAfterSeparator(text, at)) {
            score += 20;
        } else {
            bool atWordStart = false;
            // The first hit was inside a word, so later ones are tried: in "smart art", "art" is
            // first found at 2, then at 6 after a blank, and earns 20.
            while (!atWordStart && (at = text.indexOf(word, at + 1)) >= 0)
                atWordStart = startsAfterSeparator(text, at);
            score += atWordStart ? 20 : 10;
        }
    }
    if (text == query.text)
        score += 100;
    else if (text.startsWith(query.text))
        score += 40;
    // The bonus shrinks to 0 at 100 UTF-16 units and never goes below, so a long text keeps its
    // word points and still counts as a match.
    score += std::max(0.0, 10.0 - double(text.size()) / 10.0);
    return score;
}

} // namespace kelu::tasks
