#pragma once

#include "sync/domain/Records.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace kelu::tasks
{

// A project a `/` token can name: active (neither archived nor deleted), with the name of
// its client when that client exists and is not deleted.
struct ProjectCandidate {
    QString id;
    QString name;
    QString color;
    QString clientName; // empty without a client
    QString nameKey;    // the name, search-normalised
    QString clientKey;  // the client's name, search-normalised

    friend bool operator==(const ProjectCandidate&, const ProjectCandidate&) = default;
};

// The active projects in the order given (the snapshot keeps them by name).
QList<ProjectCandidate> projectCandidates(const QList<sync::Project>& projects,
                                          const QList<sync::Client>& clients);

struct ProjectMatch {
    ProjectCandidate project;
    double score = 0;

    friend bool operator==(const ProjectMatch&, const ProjectMatch&) = default;
};

// A token offers no more than this many projects.
inline constexpr qsizetype kMaxProjectMatches = 8;

// What a project token offers for `query`: for an empty query the first candidates as they
// come (score 0); otherwise those scoring above 0 by the better of the name's match score
// and half the client's, best first, equal scores in candidate order.
QList<ProjectMatch> searchProjects(const QList<ProjectCandidate>& candidates, QStringView query);

// The project a token names exactly once a space is typed after it: the one candidate whose
// normalised name equals the normalised query. Nothing for an empty query or when two
// projects share that name, so a space never picks one of them at random.
std::optional<ProjectCandidate> resolveProject(const QList<ProjectCandidate>& candidates, QStringView query);

} // namespace kelu::tasks
