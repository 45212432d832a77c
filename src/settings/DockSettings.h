#pragma once

// The dock section of the settings: which screen edge the dock sits on and whether it hides
// itself. Both live in the process's dock settings of this computer and follow the account
// too: the process goes first (the dock moves at once), the profile after it, so other
// computers of the same user follow.

#include "services/DockPanel.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>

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
    // "left" or "right".
    Q_PROPERTY(QString side READ side NOTIFY changed)
    Q_PROPERTY(bool autoHide READ autoHide NOTIFY changed)

public:
    // `dockPanel` must outlive the section.
    DockSettings(services::DockPanel& dockPanel, ProfileWriter profile, QObject* parent = nullptr);

    // Reads the dock mode once and follows its changes.
    void start();

    QString side() const { return services::toString(m_side); }
    bool autoHide() const { return m_autoHide; }
    // `side` is "left" or "right". A refused change (another text among them) leaves the
    // control at the last known value.
    Q_INVOKABLE void chooseSide(const QString& side);
    Q_INVOKABLE void setAutoHide(bool enabled);

signals:
    void changed();

private:
    void apply(const services::DockMode& mode);
    // Shows what the process answered a change and on success lets the change follow the
    // account.
    void applyChange(const services::Result<services::DockMode>& mode,
                     const std::function<void(const services::DockMode&)>& followAccount);

    services::DockPanel& m_dockPanel;
    ProfileWriter m_profile;
    services::DockSide m_side = services::DockSide::Right;
    bool m_autoHide = false;
};

} // namespace kelu::settings
