#pragma once

#include "db/PgPool.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kelu::backend
{

// What the public status page of a share link shows: the project's name, status and figures,
// its milestones and open tasks. Nothing else is read (no notes, no names).
struct ShareStatus {
    struct Milestone {
        QString title;
        QDate due;
        bool done = false;
    };
    struct OpenTask {
        QString title;
        QString status; // todo or doing
        QDate due;
    };
    QString name;
    QString status; // critical, at_risk or on_track
    QDate targetDate;
    int done = 0;
    int total = 0;
    QDateTime expiresAt;
    QList<Milestone> milestones;
    QList<OpenTask> openTasks;
};

// Whether a text has the form of a status link's or an invitation's token: 64 lower-case hex
// digits.
bool isLinkToken(const QString& token);

// The status of the link's project through public.share_status, read as an anonymous
// caller; nothing for an unknown, revoked or expired link. Throws PgError when the database
// fails.
QCoro::Task<std::optional<ShareStatus>> readShareStatus(PgPool& db, QString token);

} // namespace kelu::backend
