#pragma once

#include <QString>
#include <QStringView>
#include <array>

namespace kelu::i18n
{

// The interface languages. German comes first: it is the fallback for texts and for every
// language tag we cannot serve.
enum class Language { German, English };

inline constexpr std::array<Language, 2> kLanguages{Language::German, Language::English};

// "de" or "en".
QString languageCode(Language language);

// The language a tag stands for: lower-cased, cut before the first "-" or "_"; "de" and "en"
// are kept, anything else (other languages, empty, garbage) counts as German. Used for the
// system language and for every stored `locale`, so en-GB gives English and fr-FR German.
Language normaliseLanguage(QStringView tag);

// The system language as a page would see it (for example "en-GB").
QString systemLanguageTag();

} // namespace kelu::i18n
