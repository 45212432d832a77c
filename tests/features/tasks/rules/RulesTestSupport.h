#pragma once

#include <QDateTime>
#include <QString>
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

constexpr qint64 kHour = 3600 * 1000;
constexpr qint64 kMinute = 60 * 1000;

} // namespace kelu::tasks::test
