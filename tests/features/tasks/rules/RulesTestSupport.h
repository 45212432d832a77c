#pragma once

#include "sync/domain/Records.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <gtest/gtest.h>

namespace kelu::tasks::test
{

// The instant of an ISO text, read by Qt (not by the code under test).
inline qint64 ms(const char* iso)
{
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    EXPECT_TRUE(time.isValid()) << iso;
    return time.toMSecsSinceEpoch();
}

// A task of "me" whose title is its id, changed by `edit`.
inline sync::Task task(const QString& id, const std::function<void(sync::Task&)>& edit = {})
{
    sync::Task t;
    t.id = id;
    t.title = id;
    t.createdBy = QStringLiteral("me");
    if (edit)
        edit(t);
    return t;
}

constexpr qint64 kHour = 3600 * 1000;
constexpr qint64 kMinute = 60 * 1000;

} // namespace kelu::tasks::test
