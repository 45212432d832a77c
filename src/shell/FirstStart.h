#pragma once

#include <QString>

namespace kelu::platform
{
class Platform;
}

namespace kelu::shell
{

// At the very first start the program switches start-with-OS on and leaves a marker
// file, so that a user who later switches it off is not overruled. When switching on
// fails, no marker is written and the next start tries again.
void enableAutostartOnFirstStart(platform::Platform& platform, const QString& markerPath);

} // namespace kelu::shell
