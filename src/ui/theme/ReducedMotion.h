#pragma once

#include <QByteArray>
#include <optional>

namespace kelu::ui
{

// Whether the system asks for reduced motion. The environment variable
// KELU_REDUCED_MOTION (1 or 0) decides when set, so tests can force either state; otherwise
// the operating system's setting is read: on Windows the client-area animation setting,
// on Linux the desktop's "enable-animations" through the settings portal, or through
// gsettings when there is no portal. Unknown counts as full motion.
bool prefersReducedMotion();

// The override an environment value stands for: "1" reduced, "0" full, anything else none.
std::optional<bool> reducedMotionOverride(const QByteArray& value);

} // namespace kelu::ui
