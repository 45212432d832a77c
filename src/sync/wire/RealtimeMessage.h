#pragma once

#include <QJsonObject>
#include <QString>

namespace kelu::sync
{

// One frame of the realtime socket as the client reads it (Phoenix, JSON serializer 1.0.0).
// A field that is missing or of another type reads as empty (a ref only counts as text), and
// a frame that is not a JSON object reads as all empty.
struct RealtimeMessage {
    QString topic;
    QString event;
    QString ref;
    QJsonObject payload;
};

RealtimeMessage readRealtimeMessage(const QString& text);

} // namespace kelu::sync
