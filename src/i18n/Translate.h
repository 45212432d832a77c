#pragma once

#include "i18n/Language.h"
#include "i18n/TextTables.h"

#include <QString>
#include <QVariantMap>

namespace kelu::i18n
{

// The text of `key` in `language` with `values` filled in:
// - with a numeric `count` among the values, the plural forms are tried first: `key_zero`
//   for 0 (when that form exists), else `key_one` for exactly 1 and `key_other` for any other
//   number; then the plain key;
// - a key missing in `language` is looked up in German, and a key missing there too is
//   answered with itself, so a view never shows an empty or null text;
// - every `{{name}}` is replaced by the value of `name` as plain text (the drawing layer
//   escapes; the tables hold no markup); a placeholder without a value becomes empty.
QString translate(const TextTables& tables, Language language, const QString& key,
                  const QVariantMap& values = {});

// `{{name}}` replaced by the values, as translate() does it. Inserted values are not
// scanned again.
QString interpolate(const QString& text, const QVariantMap& values);

} // namespace kelu::i18n
