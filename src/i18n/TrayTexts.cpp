#include "i18n/TrayTexts.h"

namespace kelu::i18n
{

Language trayLanguage(QStringView argument)
{
    return argument == u"en" ? Language::English : Language::German;
}

QString trayText(Language language, const QString& key, const QString& id, const TextTables& tables)
{
    // Only the tray's own language counts here: a missing label shows the id, not German.
    return tables.text(language, QStringLiteral("tray.") + key).value_or(id);
}

} // namespace kelu::i18n
