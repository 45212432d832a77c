#pragma once

// What the panel shows about the data besides the views: the offline line and its count of
// changes waiting to be sent, and the message line under the header (how an invitation
// link went, for one), which stays until it is closed or replaced.

#include <QObject>
#include <QVariantMap>

namespace kelu::ui
{

class PanelData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(int pending READ pending NOTIFY changed)
    // The message as a text key and its values, translated by the page in its language.
    Q_PROPERTY(QString messageKey READ messageKey NOTIFY messageChanged)
    Q_PROPERTY(QVariantMap messageValues READ messageValues NOTIFY messageChanged)
    Q_PROPERTY(bool messageAlert READ messageAlert NOTIFY messageChanged)

public:
    bool offline() const { return m_offline; }
    int pending() const { return m_pending; }
    void set(bool offline, int pending);

    QString messageKey() const { return m_messageKey; }
    QVariantMap messageValues() const { return m_messageValues; }
    bool messageAlert() const { return m_messageAlert; }
    void showMessage(QString key, QVariantMap values, bool alert);
    Q_INVOKABLE void closeMessage();

signals:
    void changed();
    void messageChanged();

private:
    bool m_offline = false;
    int m_pending = 0;
    QString m_messageKey;
    QVariantMap m_messageValues;
    bool m_messageAlert = false;
};

} // namespace kelu::ui
