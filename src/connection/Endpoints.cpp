/*
 * Settles each endpoint on its own, from the environment or else from the build's constant, and
 * packs the three into connection options.
 */
#include "connection/Endpoints.h"

#include "kelu/buildconfig.h"

namespace kelu::connection
{

Endpoints endpoints(const QProcessEnvironment& environment)
{
    const auto pick = [&environment](const char* name, const char* built) {
        // Trimmed before the emptiness test, so a variable holding only spaces leaves the
        // compiled-in value in place.
        const QString value = environment.value(QString::fromLatin1(name)).trimmed();
        return value.isEmpty() ? QString::fromLatin1(built) : value;
    };
    return {pick("KELU_BACKEND_URL", build::kBackendUrl),
            pick("KELU_PUBLISHABLE_KEY", build::kPublishableKey), pick("KELU_WEB_URL", build::kWebUrl)};
}

PanelConnectionOptions connectionOptions(const Endpoints& endpoints)
{
    PanelConnectionOptions options;
    options.backend = sync::BackendConfig{endpoints.backendUrl, endpoints.publishableKey};
    options.auth.webUrl = endpoints.webUrl;
    return options;
}

} // namespace kelu::connection
