/*
 * Plays the system's hotkey table for tests. Registering, refusing and pressing all parse the
 * accelerator and compare the resulting combinations, so two spellings of one combination meet.
 * m_held links ids to combinations, and a press looks up the holder there and emits the signal at
 * once.
 */
#include "platform/fake/FakeGlobalHotkeys.h"

namespace kelu::platform
{

void FakeGlobalHotkeys::refuse(const QString& accelerator)
{
    // Text that does not parse is ignored. A combination already held stays held; later
    // registrations are what this affects.
    if (const auto combination = parseAccelerator(accelerator))
        m_refused.append(*combination);
}

bool FakeGlobalHotkeys::press(const QString& accelerator, quint32 time)
{
    const auto combination = parseAccelerator(accelerator);
    // An accelerator that does not parse skips the loop. At most one id can match, because
    // registerHotkey refuses duplicates.
    for (auto it = m_held.cbegin(); combination && it != m_held.cend(); ++it) {
        if (it->combination == *combination) {
            // Returning right after the signal matters: a slot may change m_held, which the
            // iterator would not survive.
            emit pressed(it.key(), time);
            return true;
        }
    }
    return false;
}

std::optional<qint64> FakeGlobalHotkeys::msSincePress(quint32 time) const
{
    if (!m_systemClock)
        return std::nullopt;
    return ageOnClock(*m_systemClock, time);
}

QMap<int, QString> FakeGlobalHotkeys::registered() const
{
    QMap<int, QString> out;
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
        out.insert(it.key(), it->accelerator);
    return out;
}

HotkeyRegistration FakeGlobalHotkeys::registerHotkey(int id, const QString& accelerator)
{
    // Logged before any check, so invalid and refused attempts appear too.
    m_calls.append(QStringLiteral("register %1 %2").arg(id).arg(accelerator));
    // The old combination goes first: registering the same one again does not conflict with
    // itself, and a failed attempt leaves the id with nothing.
    m_held.remove(id);
    const auto combination = parseAccelerator(accelerator);
    if (!combination)
        return HotkeyRegistration::Invalid;
    if (m_refused.contains(*combination))
        return HotkeyRegistration::Conflict;
    for (const Held& held : std::as_const(m_held))
        if (held.combination == *combination)
            return HotkeyRegistration::Conflict;
    m_held.insert(id, {accelerator, *combination});
    return HotkeyRegistration::Registered;
}

void FakeGlobalHotkeys::unregisterHotkey(int id)
{
    m_calls.append(QStringLiteral("unregister %1").arg(id));
    m_held.remove(id);
}

} // namespace kelu::platform
