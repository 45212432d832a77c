/*
 * Finds the token at a caret, cuts it out of a title and builds the suggestion lists, working on
 * the arguments alone. The span activeToken answers is what removeToken cuts, so both need the
 * same text. The index helpers pass over disabled entries.
 */
#include "features/tasks/InlineTokens.h"

#include "features/tasks/DateWords.h"

namespace kelu::tasks
{

std::optional<InlineToken> activeToken(QStringView text, qsizetype caret)
{
    if (caret <= 0 || caret > text.size())
        return std::nullopt;
    qsizetype start = caret;
    while (start > 0 && !text[start - 1].isSpace())
        --start;
    // White space right before the caret means no token, even when a word begins at the caret.
    if (start == caret)
        return std::nullopt;
    TokenKind kind;
    if (text[start] == u'@')
        kind = TokenKind::Date;
    else if (text[start] == u'/')
        kind = TokenKind::Project;
    else
        return std::nullopt;
    qsizetype end = caret;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    // The query ends at the caret, the span at the word's end: "Buy /ab now" with caret 6 gives
    // start 4, end 7 and query "a".
    return InlineToken{kind, start, end, text.mid(start + 1, caret - start - 1).toString()};
}

TitleEdit removeToken(QStringView text, const InlineToken& token)
{
    const QStringView before = text.first(token.start);
    QStringView after = text.sliced(token.end);
    // In "Buy /ab now" the blank after the token goes, which leaves "Buy now" with the caret at 4.
    if ((before.isEmpty() || before.back().isSpace()) && !after.isEmpty() && after.front().isSpace())
        after = after.sliced(1);
    return {before.toString().append(after), token.start};
}

QList<Suggestion> dateTokenSuggestions(QStringView query, QDate today, Language language,
                                       const QString& pickDateLabel)
{
    QList<Suggestion> entries;
    for (const DateSuggestion& s : dateSuggestions(query, today, language))
        entries.append({SuggestionKind::Date, s.label, s.shortDate, true, s.date, {}});
    entries.append({SuggestionKind::PickDate, pickDateLabel, {}, true, {}, {}});
    return entries;
}

QList<Suggestion> projectTokenSuggestions(QStringView query, const QList<ProjectCandidate>& candidates,
                                          const QString& noMatchLabel)
{
    QList<Suggestion> entries;
    for (const ProjectMatch& m : searchProjects(candidates, query))
        entries.append({SuggestionKind::Project, m.project.name, m.project.clientName, true, {}, m.project});
    // The disabled entry keeps the list from being empty, which would close it.
    if (entries.isEmpty())
        entries.append({SuggestionKind::NoMatch, noMatchLabel, {}, false, {}, {}});
    return entries;
}

int firstEnabled(const QList<Suggestion>& entries)
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].enabled)
            return i;
    return -1;
}

int stepEnabled(const QList<Suggestion>& entries, int from, int step)
{
    // From -1, a step of 1 begins at the first entry.
    for (int i = from + step; i >= 0 && i < entries.size(); i += step)
        if (entries[i].enabled)
            return i;
    return from;
}

} // namespace kelu::tasks
