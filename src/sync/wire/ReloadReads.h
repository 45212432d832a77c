#pragma once

// The reads a reload makes besides the pull: the user's profile, the unread notifications
// and the Google integration with its calendar events. Each is one request (the events a
// second one, only when there is an integration); the data service runs them side by side.

#include "sync/wire/Backend.h"
#include "sync/domain/Records.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace kelu::sync
{

// The Google integration and the events of its window.
struct GoogleState {
    std::optional<GoogleIntegration> integration;
    QList<CalendarEvent> events;
};

// The calendar window around now: from 7 days before to 30 days after.
inline constexpr qint64 kEventsBeforeMs = 7LL * 24 * 3600 * 1000;
inline constexpr qint64 kEventsAfterMs = 30LL * 24 * 3600 * 1000;
inline constexpr int kEventsLimit = 2000;
inline constexpr int kNotificationsLimit = 50;

Query profileRead();
Query notificationsRead();
Query googleIntegrationRead();
Query calendarEventsRead(qint64 nowMs);

// The first profile row of the reply (nothing when the reply is empty).
QCoro::Task<Result<std::optional<QJsonObject>>> readProfile(BackendClient& client);
// Newest first; notifications of an unknown kind or with a malformed payload are left out.
QCoro::Task<Result<QList<Notification>>> readNotifications(BackendClient& client);
// Without an integration there are no events (and no second request).
QCoro::Task<Result<GoogleState>> readGoogle(BackendClient& client, qint64 nowMs);

} // namespace kelu::sync
