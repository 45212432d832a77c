#pragma once

// What the pages would hear of the process side: every signal of the watched services, as
// the event's name and its typed payload, in the order they arrived.

#include "ShellRecordPrinters.h"
#include "services/DockPanel.h"
#include "services/Hotkeys.h"
#include "services/Links.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <variant>

namespace kelu::test
{

using EventPayload = std::variant<std::monostate, services::DockMode, services::PanelStatus,
                                  services::PanelShow, services::HotkeyStatuses, QString>;

struct RecordedEvent {
    QString name;
    EventPayload payload;
};

class EventLog
{
public:
    void watch(services::DockPanel& dockPanel)
    {
        using services::DockPanel;
        QObject::connect(&dockPanel, &DockPanel::dockModeChanged, &m_context,
                         [this](const services::DockMode& m) { add("dock:mode", m); });
        QObject::connect(&dockPanel, &DockPanel::panelShown, &m_context,
                         [this](const services::PanelShow& s) { add("panel:show", s); });
        QObject::connect(&dockPanel, &DockPanel::panelStatusChanged, &m_context,
                         [this](const services::PanelStatus& s) { add("panel:status", s); });
        QObject::connect(&dockPanel, &DockPanel::settingsRequested, &m_context,
                         [this] { add("panel:settings", std::monostate{}); });
    }

    void watch(services::Hotkeys& hotkeys)
    {
        QObject::connect(&hotkeys, &services::Hotkeys::hotkeysStatusChanged, &m_context,
                         [this](const services::HotkeyStatuses& s) { add("hotkeys:status", s); });
    }

    void watch(services::Links& links)
    {
        QObject::connect(&links, &services::Links::authCallback, &m_context,
                         [this](const QString& url) { add("auth:callback", url); });
        QObject::connect(&links, &services::Links::inviteOpened, &m_context,
                         [this](const QString& url) { add("invite:open", url); });
    }

    const QList<RecordedEvent>& all() const { return m_events; }
    bool isEmpty() const { return m_events.isEmpty(); }
    void clear() { m_events.clear(); }

    QStringList names() const
    {
        QStringList out;
        for (const RecordedEvent& e : m_events)
            out << e.name;
        return out;
    }

    // The payloads of the events called `name`, in order; T is the payload type of that event.
    template <typename T> QList<T> payloadsOf(const QString& name) const
    {
        QList<T> out;
        for (const RecordedEvent& e : m_events)
            if (e.name == name)
                out << std::get<T>(e.payload);
        return out;
    }

private:
    void add(const char* name, EventPayload payload)
    {
        m_events.append({QString::fromLatin1(name), std::move(payload)});
    }

    QObject m_context; // the connections end with the log
    QList<RecordedEvent> m_events;
};

} // namespace kelu::test
