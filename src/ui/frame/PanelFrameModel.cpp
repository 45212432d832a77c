#include "ui/frame/PanelFrameModel.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPanel, "kelu.ui.panel", QtInfoMsg)
// Every drawn frame, for measuring how smoothly the panel scrolls and animates; off unless
// asked for (QT_LOGGING_RULES="kelu.ui.frames.debug=true").
Q_LOGGING_CATEGORY(lcFrames, "kelu.ui.frames", QtInfoMsg)

namespace kelu::ui
{

using namespace Qt::StringLiterals;

PanelFrameModel::PanelFrameModel(services::DockPanel& dockPanel, const core::Clock& clock, QObject* parent)
    : QObject(parent), m_dockPanel(dockPanel), m_clock(clock)
{
}

void PanelFrameModel::start(std::function<void(const services::PanelShow&)> onShow)
{
    m_onShow = std::move(onShow);
    connect(&m_dockPanel, &services::DockPanel::panelShown, this, &PanelFrameModel::show);
    connect(&m_dockPanel, &services::DockPanel::panelStatusChanged, this,
            [this](const services::PanelStatus& status) {
                if (status.focusMode == m_focusMode)
                    return;
                m_focusMode = status.focusMode;
                emit changed();
            });
    connect(&m_dockPanel, &services::DockPanel::dockModeChanged, this, &PanelFrameModel::applySide);
    if (const services::Result<services::DockMode> mode = m_dockPanel.dockModeGet(); mode.ok())
        applySide(mode.value());
}

void PanelFrameModel::applySide(const services::DockMode& mode)
{
    if (mode.side == m_side)
        return;
    m_side = mode.side;
    emit changed();
}

void PanelFrameModel::setInputs(Inputs inputs)
{
    m_inputs = inputs;
    emit changed();
}

void PanelFrameModel::setBuiltViews(QStringList views)
{
    m_builtViews = std::move(views);
    emit changed();
}

void PanelFrameModel::show(const services::PanelShow& s)
{
    ++m_shows;
    m_settingsOpen = false;
    if (m_onShow)
        m_onShow(s);
    // A target left by an in-panel navigation belongs to the show it caused.
    if (m_target && (s.intent != services::PanelIntent::None || s.view != m_target->view ||
                     m_clock.nowMs() - m_target->atMs >= kTargetKeepMs))
        m_target.reset();
    m_view = s.view;
    m_intent = s.intent;
    m_paletteOpen = s.intent == services::PanelIntent::Command;
    m_pendingRequestedAt = s.requestedAt;
    emit changed();
    // Last, so the views that answer a show (taking the keyboard, measuring how soon they
    // are ready) find the show's state and the page side's preparations in place.
    emit shown(s.view, services::toString(s.source));
}

QString PanelFrameModel::titleKey() const
{
    if (m_settingsOpen)
        return u"panel.settings"_s;
    if (m_inputs.onboardingRunning)
        return u"onboarding.title"_s;
    if (!m_inputs.signedIn)
        return u"auth.title"_s;
    if (m_intent == services::PanelIntent::Capture)
        return u"capture.title"_s;
    return u"nav."_s + m_view;
}

QString PanelFrameModel::body() const
{
    if (m_settingsOpen)
        return u"settings"_s;
    if (!m_inputs.signedIn)
        return u"sign-in"_s;
    if (m_inputs.onboardingRunning)
        return u"onboarding"_s;
    if (m_intent == services::PanelIntent::Capture)
        return m_inputs.dataReady ? u"capture"_s : u"capture-loading"_s;
    // The game opens only from a plain show.
    if (m_view == u"game" && m_intent != services::PanelIntent::None)
        return u"placeholder"_s;
    if (m_inputs.dataReady && m_builtViews.contains(m_view))
        return m_view;
    return u"placeholder"_s;
}

void PanelFrameModel::toggleFocusMode()
{
    m_dockPanel.panelSetFocusMode(!m_focusMode);
}

void PanelFrameModel::toggleSettings()
{
    m_settingsOpen = !m_settingsOpen;
    emit changed();
}

void PanelFrameModel::close()
{
    m_dockPanel.panelHide();
}

bool PanelFrameModel::escapePressed()
{
    // The palette closes itself on Escape.
    if (m_paletteOpen)
        return false;
    close();
    return true;
}

void PanelFrameModel::paletteShortcut()
{
    if (m_paletteOpen)
        return;
    m_paletteOpen = true;
    emit changed();
}

void PanelFrameModel::closePalette()
{
    if (!m_paletteOpen)
        return;
    m_paletteOpen = false;
    emit changed();
}

void PanelFrameModel::navigate(const QString& view, const QJsonValue& target)
{
    m_paletteOpen = false;
    m_settingsOpen = false;
    m_target = Target{view, target, m_clock.nowMs()};
    const bool other = view != m_view;
    m_view = view;
    m_intent = services::PanelIntent::None;
    emit changed();
    // The process records the view, so the dock marks it and a later toggle knows it.
    if (other)
        m_dockPanel.panelToggle(view, double(m_clock.nowMs()));
}

void PanelFrameModel::frameDrawn()
{
    qCDebug(lcFrames).noquote() << "Bild" << m_clock.nowMs();
    if (!m_pendingRequestedAt)
        return;
    m_firstFrameMs = std::max(0.0, double(m_clock.nowMs() - *m_pendingRequestedAt));
    m_pendingRequestedAt.reset();
    qCInfo(lcPanel).noquote() << "Panel: erstes Bild nach" << m_firstFrameMs << "ms";
    emit firstFrameMsChanged();
}

} // namespace kelu::ui
