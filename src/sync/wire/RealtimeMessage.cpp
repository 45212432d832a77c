/*
 * Parses the text of one socket frame into a RealtimeMessage.
 */
#include "sync/wire/RealtimeMessage.h"

#include <QJsonDocument>

namespace kelu::sync
{

RealtimeMessage readRealtimeMessage(const QString& text)
{
    // Text that does not parse gives a null document, whose object() is empty, so the lookups
    // below find nothing.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue ref = message.value(u"ref");
    return RealtimeMessage{
        message.value(u"topic").toString(),
        message.value(u"event").toString(),
        ref.isString() ? ref.toString() : QString(),
        message.value(u"payload").toObject(),
    };
}

} // namespace kelu::sync
