#pragma once

#include "db/PgPool.h"

#include <QList>
#include <QString>

namespace kelu::backend::ratelimit
{

// At most `limit` events per `windowSeconds` under `key`. A window starts with the first event
// after the previous one ran out.
struct Rule {
    QString key;
    int windowSeconds;
    int limit;
};

// Counts one event against every rule, inside the caller's transaction. When any rule is over
// its limit nothing is counted (a refused request does not prolong the wait) and the answer
// is false. Concurrent callers queue on the counter rows, so a limit holds under races too.
bool consume(PgConnection& connection, const QList<Rule>& rules, qint64 nowMs);

// Whether the rule's window is already full, without counting anything.
bool exhausted(PgConnection& connection, const Rule& rule, qint64 nowMs);
// Counts one event against the rule.
void record(PgConnection& connection, const Rule& rule, qint64 nowMs);
void reset(PgConnection& connection, const QString& key);

} // namespace kelu::backend::ratelimit
