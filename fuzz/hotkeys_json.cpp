// hotkeys.json (src/shell/HotkeyRules): the file's text as it is read at start. Rules
// checked:
// - what is read is written and read back unchanged;
// - an accelerator the checks let through is one the platform layer can register (it
//   parses), and the suggestions offered are at most two, none of them taken.

#include "FuzzCheck.h"

#include "platform/Accelerator.h"
#include "shell/HotkeyRules.h"
#include "store/settings/SettingsFile.h"

using namespace kelu;
using namespace kelu::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = kelu::fuzz::bytes(data, size);
    const std::optional<QJsonObject> object = store::settingsObjectFromText(text);
    if (!object)
        return 0;
    const std::optional<Accelerators> accelerators = acceleratorsFromJson(*object);
    if (!accelerators)
        return 0;

    const QByteArray written = acceleratorsToJson(*accelerators);
    const std::optional<QJsonObject> writtenObject = store::settingsObjectFromText(written);
    KELU_FUZZ_CHECK(writtenObject, QString::fromUtf8(written));
    const std::optional<Accelerators> again = acceleratorsFromJson(*writtenObject);
    KELU_FUZZ_CHECK(again && *again == *accelerators, QString::fromUtf8(written));

    for (const HotkeyAction action : kHotkeyActions) {
        const QString& accelerator = at(*accelerators, action);
        if (!checkAccelerator(accelerator))
            KELU_FUZZ_CHECK(platform::parseAccelerator(accelerator), accelerator);
        const QStringList suggestions = hotkeySuggestions(action, *accelerators);
        KELU_FUZZ_CHECK(suggestions.size() <= 2, suggestions.join(u' '));
        for (const QString& suggestion : suggestions) {
            for (const QString& held : *accelerators)
                KELU_FUZZ_CHECK(!sameAccelerator(suggestion, held), suggestion);
        }
    }
    return 0;
}
