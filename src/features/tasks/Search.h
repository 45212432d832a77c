#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace kelu::tasks
{

// The form every search compares: accents and other combining marks removed, lower case,
// "ß" as "ss", each run of white space one blank, no blank at either end.
// "  Straße  Café " and "strasse cafe" normalise alike.
QString normaliseSearchText(QStringView text);

// A query, normalised once and split into its words.
struct SearchQuery {
    QString text;
    QStringList words;

    static SearchQuery fromInput(QStringView input);
    bool isEmpty() const { return words.isEmpty(); }
};

// How well a normalised text matches: 0 unless every word occurs; more for words at the
// start or after a separator, for the whole text or its start being the query, and for short
// texts. Above 0 is a match.
double matchScore(QStringView normalisedText, const SearchQuery& query);

} // namespace kelu::tasks
