#pragma once

#include "platform/Accelerator.h"
#include "platform/GlobalHotkeys.h"

#include <QList>
#include <QMap>
#include <QStringList>

namespace kelu::platform
{

// Global hotkeys for tests: registrations are kept and logged, combinations can be refused
// as if another application held them, and presses are made by the test. Like the real
// layers it reads accelerators with parseAccelerator and refuses a combination that another
// id already holds.
class FakeGlobalHotkeys final : public GlobalHotkeys
{
public:
    // --- scripting ---
    // Registering the combination (in any spelling) is refused from now on.
    void refuse(const QString& accelerator);
    void allowAll() { m_refused.clear(); }
    // Presses the combination: the id holding it is signalled. Answers whether one was.
    bool press(const QString& accelerator, quint32 time = 0);
    // The system's clock against which press time stamps are aged; unset, their age is unknown.
    void setSystemClock(std::optional<quint32> now) { m_systemClock = now; }

    // --- records ---
    // The accelerator text each id holds now.
    QMap<int, QString> registered() const;
    // Every call in order: "register <id> <accelerator>" and "unregister <id>".
    const QStringList& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    // --- GlobalHotkeys ---
    HotkeyRegistration registerHotkey(int id, const QString& accelerator) override;
    void unregisterHotkey(int id) override;
    // By the clock set with setSystemClock.
    std::optional<qint64> msSincePress(quint32 time) const override;

private:
    struct Held {
        QString accelerator;
        KeyCombination combination;
    };
    QMap<int, Held> m_held;
    QList<KeyCombination> m_refused;
    QStringList m_calls;
    std::optional<quint32> m_systemClock;
};

} // namespace kelu::platform
