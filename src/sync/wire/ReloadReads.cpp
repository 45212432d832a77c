/*
 * Builds the queries a reload sends besides the pull, and runs them through the BackendClient as
 * coroutines. The functions that return a Query only describe a request; the tasks send it, await
 * the reply and hand a failure on as their own result. Each request names its own ErrorKind, so a
 * failure can be told apart by area.
 */
#include "sync/wire/ReloadReads.h"

#include <QJsonArray>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

Query profileRead()
{
    return Query().select(pulledFieldList(Table::Profiles));
}

Query notificationsRead()
{
    // A null read_at marks a notification as unread. Sorting newest first matters for the limit
    // too: with 60 unread, the 10 oldest are the ones cut off.
    return Query()
        .select(u"id,kind,payload,read_at,created_at"_s)
        .filter(u"read_at"_s, u"is.null"_s)
        .order(u"created_at.desc"_s)
        .limit(kNotificationsLimit);
}

Query googleIntegrationRead()
{
    return Query()
        .select(u"id,status,account_email,last_sync_at,last_error,tasks_config,"
                "google_tasklists:settings->availableTasklists,"
                "google_tasklist_state:settings->tasklists"_s)
        .eq(u"provider"_s, u"google"_s);
}

Query calendarEventsRead(qint64 nowMs)
{
    // Keeps events that overlap the window, not just those that start in it: one that began 10
    // days ago and ended 5 days ago stays, one that ended 8 days ago does not.
    return Query()
        .select(QString::fromLatin1(kCalendarEventSelect))
        .filter(u"starts_at"_s, u"lt."_s + isoTimestamp(nowMs + kEventsAfterMs))
        .filter(u"ends_at"_s, u"gte."_s + isoTimestamp(nowMs - kEventsBeforeMs))
        .order(u"starts_at.asc"_s)
        .limit(kEventsLimit);
}

QCoro::Task<Result<std::optional<QJsonObject>>> readProfile(BackendClient& client)
{
    QCoro::Task<Result<QList<QJsonObject>>> read =
        client.select(u"profiles"_s, profileRead(), schema::listOf(schema::object()), ErrorKind::Sync);
    Result<QList<QJsonObject>> rows = co_await std::move(read);
    if (!rows.ok())
        co_return rows.error();
    if (rows.value().isEmpty())
        co_return std::optional<QJsonObject>();
    co_return std::optional<QJsonObject>(rows.value().first());
}

QCoro::Task<Result<QList<Notification>>> readNotifications(BackendClient& client)
{
    QCoro::Task<Result<QList<Notification>>> read =
        client.select(u"notifications"_s, notificationsRead(),
                      schema::listOfValid<Notification>(&readNotification), ErrorKind::Sharing);
    co_return co_await std::move(read);
}

QCoro::Task<Result<GoogleState>> readGoogle(BackendClient& client, qint64 nowMs)
{
    QCoro::Task<Result<QList<GoogleIntegration>>> read =
        client.select(u"integrations"_s, googleIntegrationRead(),
                      schema::listOf<GoogleIntegration>(&readGoogleIntegration), ErrorKind::GoogleApi);
    Result<QList<GoogleIntegration>> integrations = co_await std::move(read);
    if (!integrations.ok())
        co_return integrations.error();
    GoogleState state;
    if (integrations.value().isEmpty())
        co_return state;
    state.integration = integrations.value().first();
    QCoro::Task<Result<QList<CalendarEvent>>> events =
        client.select(u"calendar_events"_s, calendarEventsRead(nowMs),
                      schema::listOf<CalendarEvent>(&readCalendarEvent), ErrorKind::GoogleApi);
    Result<QList<CalendarEvent>> read2 = co_await std::move(events);
    // A failed events read fails the whole result; the integration already read is not returned
    // without its events.
    if (!read2.ok())
        co_return read2.error();
    state.events = std::move(read2.value());
    co_return state;
}

} // namespace kelu::sync
