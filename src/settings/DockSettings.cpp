/*
 * Mirrors the dock's side and auto-hide for the settings page and sends the user's changes to the
 * process. An accepted answer passes through apply(), which updates the mirror, and is then
 * written to the account; a refusal just makes the page read the old value again.
 */
#include "settings/DockSettings.h"

#include "settings/Logging.h"

namespace kelu::settings
{

using namespace Qt::StringLiterals;

DockSettings::DockSettings(services::DockPanel& dockPanel, ProfileWriter profile, QObject* parent)
    : QObject(parent), m_dockPanel(dockPanel), m_profile(std::move(profile))
{
}

void DockSettings::start()
{
    // Connected before the first read, so no change falls between the two. If the read fails, the
    // defaults stay: right edge, no auto-hide.
    connect(&m_dockPanel, &services::DockPanel::dockModeChanged, this, &DockSettings::apply);
    if (const services::Result<services::DockMode> mode = m_dockPanel.dockModeGet(); mode.ok())
        apply(mode.value());
}

void DockSettings::apply(const services::DockMode& mode)
{
    // Collapsing or peeking also changes the mode but not these two values. The check also absorbs
    // the repeat when a change arrives both as answer and as signal.
    if (mode.side == m_side && mode.autoHide == m_autoHide)
        return;
    m_side = mode.side;
    m_autoHide = mode.autoHide;
    emit changed();
}

void DockSettings::chooseSide(const QString& text)
{
    if (text == side())
        return;
    const std::optional<services::DockSide> side = services::dockSideFromString(text);
    if (!side) {
        // Only the two edges exist: refused like a change the process refuses.
        qCWarning(lcSettings).noquote() << "dock side not changed: unknown side" << text;
        // Nothing changed here, but the signal makes bindings read side() again, so a control
        // already showing "top" returns to the real edge.
        emit changed();
        return;
    }
    applyChange(m_dockPanel.dockSetSide(*side), [this](const services::DockMode& mode) {
        // An unset function must be skipped, as calling an empty std::function throws. The value
        // written is the one the process answered, not the one asked for.
        if (m_profile.updateProfile)
            m_profile.updateProfile(u"dock_side"_s, services::toString(mode.side));
    });
}

void DockSettings::setAutoHide(bool enabled)
{
    if (enabled == m_autoHide)
        return;
    applyChange(m_dockPanel.dockSetAutoHide(enabled), [this](const services::DockMode& mode) {
        if (m_profile.updateSetting)
            m_profile.updateSetting(u"autoHide"_s, mode.autoHide);
    });
}

void DockSettings::applyChange(const services::Result<services::DockMode>& mode,
                               const std::function<void(const services::DockMode&)>& followAccount)
{
    if (!mode.ok()) {
        // The control snaps back to what the process has.
        emit changed();
        return;
    }
    apply(mode.value());
    // Only a change the process took follows the account: a refused one stays local.
    followAccount(mode.value());
}

} // namespace kelu::settings
