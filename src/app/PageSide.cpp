#include "app/PageSide.h"

#include "i18n/qml/I18n.h"

#include <QQmlEngine>

namespace kelu::app
{

void PanelData::set(bool offline, int pending)
{
    if (offline == m_offline && pending == m_pending)
        return;
    m_offline = offline;
    m_pending = pending;
    emit changed();
}

PageSide::PageSide(store::CommandTable& commands, store::EventBus& events, QQmlEngine& engine)
    : m_bridge(commands, events), m_dock(m_bridge, m_scheduler), m_frame(m_bridge, m_clock),
      m_session(m_bridge, m_clock)
{
    qmlRegisterSingletonInstance("Kelu.Pages", 1, 0, "DockModel", &m_dock);
    qmlRegisterSingletonInstance("Kelu.Pages", 1, 0, "PanelFrame", &m_frame);
    qmlRegisterSingletonInstance("Kelu.Pages", 1, 0, "PanelData", &m_data);
    i18n::I18n* texts = i18n::I18n::forEngine(engine);
    m_dockLanguage =
        std::make_unique<i18n::LanguageChoice>(m_bridge, *texts->dock(), i18n::LanguageChoice::Page::Dock);
    m_panelLanguage =
        std::make_unique<i18n::LanguageChoice>(m_bridge, *texts->panel(), i18n::LanguageChoice::Page::Panel);
}

PageSide::~PageSide()
{
    if (m_stopData)
        m_stopData();
    if (m_stopAuth)
        m_stopAuth();
    m_session.stop();
}

void PageSide::start()
{
    m_dock.start();
    // Each show of the panel reloads data that has grown stale.
    m_frame.start([this](const bridge::PanelShow&) { m_session.data().refreshIfStale(); });
    m_stopAuth = m_session.auth().subscribe([this](const account::AuthState&) { panelInputsChanged(); });
    m_stopData = m_session.data().subscribe([this](const sync::SnapshotPtr&) { panelInputsChanged(); });
    m_session.start();
    panelInputsChanged();
}

void PageSide::panelInputsChanged()
{
    const bool signedIn = m_session.auth().userId().has_value();
    const sync::SnapshotPtr snapshot = m_session.data().getState();
    const bool ready = snapshot->status == sync::SnapshotStatus::Ready;
    m_frame.setInputs({signedIn, ready, false});
    m_data.set(signedIn && ready && !snapshot->online, int(snapshot->pending));
    std::optional<i18n::ProfileLanguage> profile;
    if (ready && snapshot->profile)
        profile = i18n::ProfileLanguage{snapshot->profile->onboardingDone, snapshot->profile->locale};
    m_panelLanguage->followProfile(profile);
}

} // namespace kelu::app
