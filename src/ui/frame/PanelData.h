#pragma once

// What the panel shows about the data besides the views: the offline line and its count of
// changes waiting to be sent.

#include <QObject>

namespace kelu::ui
{

class PanelData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(int pending READ pending NOTIFY changed)

public:
    bool offline() const { return m_offline; }
    int pending() const { return m_pending; }
    void set(bool offline, int pending);

signals:
    void changed();

private:
    bool m_offline = false;
    int m_pending = 0;
};

} // namespace kelu::ui
