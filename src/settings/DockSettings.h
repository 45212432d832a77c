#pragma once

// The dock section of the settings: which screen edge the dock sits on and whether it hides
// itself. Both live in the process's dock settings of this computer and follow the account
// too: the process command goes first (the dock moves at once), the profile after it, so
// other computers of the same user follow.

#include "bridge/Bridge.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace kelu::settings
{

// Where the section writes what follows the account; each answers whether it was written.
// Unset or answering false when nobody is signed in: the dock changes all the same.
struct ProfileWriter {
    std::function<bool(const QString& field, const QJsonValue& value)> updateProfile;
    std::function<bool(const QString& key, const QJsonValue& value)> updateSetting;
};

class DockSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString side READ side NOTIFY changed)
    Q_PROPERTY(bool autoHide READ autoHide NOTIFY changed)

public:
    DockSettings(bridge::Bridge& bridge, ProfileWriter profile, QObject* parent = nullptr);

    // Reads the dock mode once and follows dock:mode.
    void start();

    QString side() const { return m_side; }
    bool autoHide() const { return m_autoHide; }
    // A refused change leaves the control at the last known value.
    Q_INVOKABLE void chooseSide(const QString& side);
    Q_INVOKABLE void setAutoHide(bool enabled);

signals:
    void changed();

private:
    void apply(const bridge::DockMode& mode);
    // Sends a change to the process, shows what it answers, and on success lets the change
    // follow the account.
    QCoro::Task<> change(QCoro::Task<bridge::BridgeResult<bridge::DockMode>> call,
                         std::function<void(const bridge::DockMode&)> followAccount);

    bridge::Bridge& m_bridge;
    ProfileWriter m_profile;
    QString m_side = QStringLiteral("right");
    bool m_autoHide = false;
    std::vector<bridge::Subscription> m_subscriptions;
};

} // namespace kelu::settings
