#pragma once

#include "i18n/Language.h"
#include "i18n/TextTables.h"

#include <QString>
#include <QStringView>

namespace kelu::i18n
{

// The tray's language from the argument of `tray_set_locale`: English only for exactly
// "en" (so "EN" and "fr" give German); the tray is not a page and does not normalise.
Language trayLanguage(QStringView argument);

// The label of a tray item: the text `key` of the section `tray` in the tray language, or
// the item's `id` when the table has no text there. The process reads the same tables as
// the pages.
QString trayText(Language language, const QString& key, const QString& id,
                 const TextTables& tables = TextTables::builtIn());

} // namespace kelu::i18n
