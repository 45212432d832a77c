#pragma once

#include <QObject>

class QSocketNotifier;

namespace kelu::backend
{

// Ends the event loop on SIGTERM or SIGINT, so the program shuts down through its
// destructors (connections closed, files flushed) and exits 0. The signal handler only
// writes a byte to a pipe; the quit happens on the event loop.
class SignalQuit : public QObject
{
public:
    explicit SignalQuit(QObject* parent = nullptr);
    ~SignalQuit() override;

    bool isInstalled() const { return m_notifier != nullptr; }

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace kelu::backend
