#pragma once

#include <QHash>
#include <QJsonValue>
#include <QMutex>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace kelu::store
{

// Named events with JSON payloads between the process and the pages. Sending is safe from
// any thread; delivery always happens on the bus's thread, later, in the order the events
// were sent, to every subscriber registered at delivery time.
class EventBus : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QJsonValue&)>;
    using SubscriptionId = quint64;

    explicit EventBus(QObject* parent = nullptr);

    // Bus thread only.
    SubscriptionId subscribe(const QString& event, Handler handler);
    void unsubscribe(SubscriptionId id);

    void send(const QString& event, const QJsonValue& payload = QJsonValue::Null);

signals:
    // Emitted on the bus thread after an event was delivered; lets tests and tools watch
    // the traffic without subscribing to every name.
    void delivered(const QString& event, const QJsonValue& payload);

private:
    void deliver(const QString& event, const QJsonValue& payload);

    struct Subscriber {
        SubscriptionId id;
        QString event;
        Handler handler;
    };
    std::vector<Subscriber> m_subscribers; // in registration order
    SubscriptionId m_nextId = 1;
};

} // namespace kelu::store
