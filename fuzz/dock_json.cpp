// dock.json (src/shell/DockStore): the file's text as it is read at start. Rule checked:
// what is read is written and read back the same, a position that is not a finite number
// coming back as one that is not either (it is written as null).

#include "FuzzCheck.h"

#include "shell/DockStore.h"
#include "store/settings/SettingsFile.h"

#include <cmath>

using namespace kelu;
using namespace kelu::shell;

namespace
{

bool samePositions(const QMap<QString, double>& a, const QMap<QString, double>& b)
{
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        const double other = b.value(it.key());
        if (std::isfinite(it.value()) ? it.value() != other : std::isfinite(other))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = kelu::fuzz::bytes(data, size);
    const std::optional<QJsonObject> object = store::settingsObjectFromText(text);
    if (!object)
        return 0;
    const std::optional<DockStore> dock = dockStoreFromJson(*object);
    if (!dock)
        return 0;

    const QByteArray written = dockStoreToJson(*dock);
    const std::optional<QJsonObject> writtenObject = store::settingsObjectFromText(written);
    KELU_FUZZ_CHECK(writtenObject, QString::fromUtf8(written));
    const std::optional<DockStore> again = dockStoreFromJson(*writtenObject);
    KELU_FUZZ_CHECK(again && again->collapsed == dock->collapsed && again->autoHide == dock->autoHide &&
                        again->side == dock->side && samePositions(again->positions, dock->positions),
                    QString::fromUtf8(text) + QStringLiteral("\n") + QString::fromUtf8(written));
    return 0;
}
