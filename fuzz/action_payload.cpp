// The payload check of every action of the catalogue (src/sync/actions), which stands
// between the pages and the outbox. The input is an action's name, a line break and its
// payload as JSON (as the pages hand it over). Rule checked: a payload that passes comes out
// normalised for good, so that checked again it passes unchanged (the checked payload is
// what the outbox keeps and the backend receives).

#include "FuzzCheck.h"

#include "sync/actions/Catalogue.h"

#include <QJsonDocument>

using namespace kelu::sync;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = kelu::fuzz::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    if (newline < 0)
        return 0;
    const ActionDefinition* action = standardCatalogue().find(QString::fromUtf8(input.first(newline)));
    if (!action)
        return 0;
    const QJsonDocument document = QJsonDocument::fromJson(input.sliced(newline + 1));
    if (!document.isObject())
        return 0;

    const CheckResult checked = action->check(document.object());
    if (!checked.ok())
        return 0;
    const QString shown = action->name + QStringLiteral(" ") + QString::fromUtf8(input.sliced(newline + 1));
    const CheckResult again = action->check(checked.payload);
    KELU_FUZZ_CHECK(again.ok(), shown + QStringLiteral("\n") + again.issues.first().path.join(u'.') + QStringLiteral(": ") +
                                    again.issues.first().message);
    KELU_FUZZ_CHECK(again.payload == checked.payload,
                    shown + QStringLiteral("\n") + QString::fromUtf8(QJsonDocument(checked.payload).toJson(QJsonDocument::Compact)));
    return 0;
}
