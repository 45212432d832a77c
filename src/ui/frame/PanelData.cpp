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

} // namespace kelu::ui
