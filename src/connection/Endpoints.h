#pragma once

// Where the panel's connection talks to: the backend, its publishable key and the web sign-in
// site. They are compiled in; the environment variables KELU_BACKEND_URL,
// KELU_PUBLISHABLE_KEY and KELU_WEB_URL replace them, so one build can be pointed at another
// local backend (development, the UI tests) without being rebuilt.

#include "connection/PanelConnection.h"

#include <QProcessEnvironment>
#include <QString>

namespace kelu::connection
{

struct Endpoints {
    QString backendUrl;
    QString publishableKey;
    QString webUrl;
};

// The compiled-in endpoints with what the environment sets (non-empty values only).
Endpoints endpoints(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The connection's options for these endpoints.
PanelConnectionOptions connectionOptions(const Endpoints& endpoints);

} // namespace kelu::connection
