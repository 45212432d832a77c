/*
 * Both broadcasts queue their signal through sendEvent, so they return before receivers run.
 */
#include "services/PageEvents.h"

#include "services/Events.h"

namespace kelu::services
{

Q_LOGGING_CATEGORY(lcEvents, "kelu.events", QtWarningMsg)

void PageEvents::broadcastLocale(const QString& locale)
{
    // Captures a copy, since the caller's string may be gone when this runs.
    sendEvent(this, "app:locale", [this, locale] { emit localeChanged(locale); });
}

void PageEvents::broadcastGameHint(const GameHint& hint)
{
    sendEvent(this, "game:hint", [this, hint] { emit gameHintChanged(hint); });
}

} // namespace kelu::services
