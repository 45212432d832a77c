/*
 * Counts events per key in windows kept as rows of auth.rate_limits, with the caller's clock
 * deciding when a window has run out. consume counts and decides in one step, while exhausted only
 * looks, record only counts and reset removes the key's row.
 */
#include "auth/RateLimit.h"

#include "auth/SqlValues.h"

namespace kelu::backend::ratelimit
{

namespace
{
int hit(PgConnection& connection, const Rule& rule, qint64 nowMs)
{
    // Both expressions read the row as it was, so a window that has run out restarts at 1.
    const PgResult result = connection.exec(
        "insert into auth.rate_limits as r (key, window_start, count) values ($1, $2::timestamptz, 1) "
        "on conflict (key) do update set "
        "  window_start = case when r.window_start <= $2::timestamptz - make_interval(secs => $3::int) "
        "                      then excluded.window_start else r.window_start end, "
        "  count = case when r.window_start <= $2::timestamptz - make_interval(secs => $3::int) "
        "               then 1 else r.count + 1 end "
        "returning count",
        {sql::text(rule.key), sql::time(nowMs), sql::number(rule.windowSeconds)});
    return result.value(0, 0).toInt();
}
} // namespace

bool consume(PgConnection& connection, const QList<Rule>& rules, qint64 nowMs)
{
    connection.exec("savepoint rate_limit");
    for (const Rule& rule : rules) {
        // The count includes this event: with a limit of 5 the fifth call gets 5 and passes, the
        // sixth gets 6 and is refused.
        if (hit(connection, rule, nowMs) > rule.limit) {
            // Also undoes the counts of the rules already passed in this loop, and leaves the
            // caller's earlier work in the transaction intact.
            connection.exec("rollback to savepoint rate_limit");
            return false;
        }
    }
    connection.exec("release savepoint rate_limit");
    return true;
}

bool exhausted(PgConnection& connection, const Rule& rule, qint64 nowMs)
{
    const PgResult result =
        connection.exec("select count from auth.rate_limits "
                        "where key = $1 and window_start > $2::timestamptz - make_interval(secs => $3::int)",
                        {sql::text(rule.key), sql::time(nowMs), sql::number(rule.windowSeconds)});
    // The next event is not counted yet, hence >=: with a limit of 5, a stored 5 is already full.
    // No row means no open window.
    return result.rows() > 0 && result.value(0, 0).toInt() >= rule.limit;
}

void record(PgConnection& connection, const Rule& rule, qint64 nowMs)
{
    hit(connection, rule, nowMs);
}

void reset(PgConnection& connection, const QString& key)
{
    connection.exec("delete from auth.rate_limits where key = $1", {sql::text(key)});
}

} // namespace kelu::backend::ratelimit
