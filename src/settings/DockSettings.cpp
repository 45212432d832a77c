#include "settings/DockSettings.h"

#include <QPointer>

namespace kelu::settings
{

using namespace Qt::StringLiterals;

DockSettings::DockSettings(bridge::Bridge& bridge, ProfileWriter profile, QObject* parent)
    : QObject(parent), m_bridge(bridge), m_profile(std::move(profile))
{
}

void DockSettings::start()
{
    m_subscriptions.push_back(
        m_bridge.onDockMode(this, [this](const bridge::DockMode& mode) { apply(mode); }));
    [](QPointer<DockSettings> self) -> QCoro::Task<> {
        QCoro::Task<bridge::BridgeResult<bridge::DockMode>> call = self->m_bridge.getDockMode();
        const auto mode = co_await std::move(call);
        if (self && mode.ok())
            self->apply(mode.value());
    }(this);
}

void DockSettings::apply(const bridge::DockMode& mode)
{
    if (mode.side == m_side && mode.autoHide == m_autoHide)
        return;
    m_side = mode.side;
    m_autoHide = mode.autoHide;
    emit changed();
}

void DockSettings::chooseSide(const QString& side)
{
    if (side == m_side)
        return;
    change(m_bridge.setDockSide(side), [this](const bridge::DockMode& mode) {
        if (m_profile.updateProfile)
            m_profile.updateProfile(u"dock_side"_s, mode.side);
    });
}

void DockSettings::setAutoHide(bool enabled)
{
    if (enabled == m_autoHide)
        return;
    change(m_bridge.setDockAutoHide(enabled), [this](const bridge::DockMode& mode) {
        if (m_profile.updateSetting)
            m_profile.updateSetting(u"autoHide"_s, mode.autoHide);
    });
}

QCoro::Task<> DockSettings::change(QCoro::Task<bridge::BridgeResult<bridge::DockMode>> call,
                                   std::function<void(const bridge::DockMode&)> followAccount)
{
    QPointer<DockSettings> self(this);
    const auto mode = co_await std::move(call);
    if (!self)
        co_return;
    if (!mode.ok()) {
        // The control snaps back to what the process has.
        emit changed();
        co_return;
    }
    apply(mode.value());
    // Only a change the process took follows the account: a refused one stays local.
    followAccount(mode.value());
}

} // namespace kelu::settings
