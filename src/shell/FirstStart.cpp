/*
 * Switches start-with-system on and records the success in a marker file, whose presence ends
 * later calls before the platform is asked.
 */
#include "shell/FirstStart.h"

#include "platform/Platform.h"
#include "shell/Logging.h"
#include "store/settings/SettingsFile.h"

#include <QFileInfo>

namespace kelu::shell
{

void enableAutostartOnFirstStart(platform::Platform& platform, const QString& markerPath)
{
    if (QFileInfo::exists(markerPath))
        return;
    // This comes before the marker is written, so the marker stands only for a switch that
    // succeeded. If writing the marker fails, the next start comes through here again.
    const auto result = platform.setAutostartEnabled(true);
    if (!result.ok()) {
        qCInfo(lcShell) << "start with the system could not be switched on:" << result.error;
        return;
    }
    // Only its existence is ever tested; the content is fixed.
    if (const auto error =
            store::writeFileAtomically(markerPath, QByteArrayLiteral(R"({"initialized":true})")))
        qCWarning(lcShell) << "autostart marker not written:" << *error;
}

} // namespace kelu::shell
