/*
 * Stores the offline line and the message line, each with its own signal. An unchanged offline
 * state is not announced again, while showMessage announces every message, even a repeated one.
 */
#include "ui/frame/PanelData.h"

namespace kelu::ui
{

void PanelData::set(bool offline, int pending)
{
    if (offline == m_offline && pending == m_pending)
        return;
    m_offline = offline;
    m_pending = pending;
    emit changed();
}

void PanelData::showMessage(QString key, QVariantMap values, bool alert)
{
    m_messageKey = std::move(key);
    m_messageValues = std::move(values);
    m_messageAlert = alert;
    emit messageChanged();
}

void PanelData::closeMessage()
{
    if (m_messageKey.isEmpty())
        return;
    m_messageKey.clear();
    m_messageValues.clear();
    emit messageChanged();
}

} // namespace kelu::ui
