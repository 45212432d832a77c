#pragma once

#include "features/tasks/DueLabels.h"
#include "features/tasks/ProjectSearch.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace kelu::tasks
{

// The rules of `@` and `/` tokens in a title, without any state: which token the caret is
// in, what it offers, and how its text leaves the title.

enum class TokenKind { Date, Project };

// A word (a run of non-white-space characters) starting with `@` or `/`, the caret inside it
// or at its end and past its first character.
struct InlineToken {
    TokenKind kind;
    qsizetype start = 0; // the trigger character
    qsizetype end = 0;   // the first white space after the word, or the end of the text
    QString query;       // from after the trigger up to the caret

    friend bool operator==(const InlineToken&, const InlineToken&) = default;
};

std::optional<InlineToken> activeToken(QStringView text, qsizetype caret);

struct TitleEdit {
    QString text;
    qsizetype caret = 0;

    friend bool operator==(const TitleEdit&, const TitleEdit&) = default;
};

// The title without the token, the caret where the token began. Between a space (or the
// start) and a space one of them goes, so no double blank is left behind.
TitleEdit removeToken(QStringView text, const InlineToken& token);

enum class SuggestionKind { Date, PickDate, Project, NoMatch };

// One entry of the suggestion list.
struct Suggestion {
    SuggestionKind kind;
    QString label;
    QString secondary; // a date word's short date, a project's client
    bool enabled = true;
    QDate date;                              // Date
    std::optional<ProjectCandidate> project; // Project

    friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

// The date words or typed date for `query`, then the entry that opens the full picker.
QList<Suggestion> dateTokenSuggestions(QStringView query, QDate today, Language language,
                                       const QString& pickDateLabel);
// The project search for `query`; one disabled entry when nothing matches.
QList<Suggestion> projectTokenSuggestions(QStringView query, const QList<ProjectCandidate>& candidates,
                                          const QString& noMatchLabel);

// The first enabled entry, or -1.
int firstEnabled(const QList<Suggestion>& entries);
// The nearest enabled entry after (`step` 1) or before (`step` -1) `from`; `from` itself when
// there is none that way: the list does not wrap.
int stepEnabled(const QList<Suggestion>& entries, int from, int step);

} // namespace kelu::tasks
