/*
 * Checks the built-in text tables as data: equal keys, no blank texts, equal placeholders, the
 * order of sections and some texts word for word. The order test reads the raw JSON files, while
 * the others ask TextTables. The tray tests at the end cover a separate lookup with a stricter
 * language rule and the item's id as fallback, partly on tables built by hand to hold gaps.
 */
#include "i18n/TextTables.h"
#include "i18n/Translate.h"
#include "i18n/TrayTexts.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace kelu::i18n;

namespace
{

constexpr auto De = Language::German;
constexpr auto En = Language::English;

// The sections in the order both JSON files must have. The lists are compared whole, so a section
// added, removed or moved in the files needs the same change here.
const char* const kSections[] = {"common",   "nav",        "dock",     "panel",         "date",
                                 "settings", "auth",       "tray",     "onboarding",    "tasks",
                                 "capture",  "home",       "projects", "offline",       "confirmActions",
                                 "command",  "game",       "sharing",  "notifications", "google",
                                 "calendar", "updateCard", "time"};

// Collects the names inside double braces without the spaces around them: "{{count}} of {{ total
// }}" gives count and total. The result is a set, so a translation may reorder or repeat its
// placeholders.
QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\{\{\s*([^}\s]+)\s*\}\})"));
    QSet<QString> names;
    for (const auto& match : pattern.globalMatch(text))
        names.insert(match.captured(1));
    return names;
}

TEST(TextTables, BothLanguagesHaveTheSameKeysAndNoEmptyText)
{
    const TextTables& tables = TextTables::builtIn();
    const QStringList german = tables.keys(De);
    const QStringList english = tables.keys(En);
    // Two empty tables would compare as equal and the loop below would run zero times, so the test
    // would pass with nothing loaded.
    ASSERT_FALSE(german.isEmpty()) << "the German table did not load";
    EXPECT_EQ(QSet<QString>(german.begin(), german.end()), QSet<QString>(english.begin(), english.end()));

    for (const Language language : kLanguages) {
        for (const QString& key : tables.keys(language)) {
            SCOPED_TRACE(qPrintable(languageCode(language) + u' ' + key));
            const auto text = tables.text(language, key);
            ASSERT_TRUE(text.has_value()) << "every leaf is a text";
            EXPECT_FALSE(text->trimmed().isEmpty());
        }
    }
}

TEST(TextTables, TranslationsUseTheSamePlaceholders)
{
    const TextTables& tables = TextTables::builtIn();
    // Walking the German keys is enough, because the test above requires both languages to have
    // the same ones. A missing text counts here as one without placeholders; that test reports it.
    for (const QString& key : tables.keys(De)) {
        SCOPED_TRACE(qPrintable(key));
        EXPECT_EQ(placeholders(tables.text(De, key).value_or(QString())),
                  placeholders(tables.text(En, key).value_or(QString())));
    }
}

TEST(TextTables, SectionsComeInTheAgreedOrder)
{
    for (const char* file : {":/kelu/i18n/de.json", ":/kelu/i18n/en.json"}) {
        SCOPED_TRACE(file);
        QFile table(QString::fromLatin1(file));
        ASSERT_TRUE(table.open(QIODevice::ReadOnly));
        // The raw text is needed because QJsonObject sorts its keys and loses the order of the
        // file.
        const QString text = QString::fromUtf8(table.readAll());
        // Top-level sections are the only keys indented by two spaces.
        static const QRegularExpression topLevel(QStringLiteral(R"re(\n  "([^"]+)":)re"));
        // The pattern relies on the files' indentation. A file indented in another way would give
        // a different list, usually an empty one, and fail the comparison.
        QStringList found;
        for (const auto& match : topLevel.globalMatch(text))
            found << match.captured(1);
        QStringList expected;
        for (const char* section : kSections)
            expected << QString::fromLatin1(section);
        EXPECT_EQ(found, expected);
        for (const QString& section : expected)
            EXPECT_TRUE(TextTables::builtIn().table(De).value(section).isObject()) << qPrintable(section);
    }
}

TEST(TextTables, TellingRowsReadAsWritten)
{
    struct Case {
        const char* key;
        const char* german;
        const char* english;
    };
    // text() returns what is stored: {{count}} stays in place, and a plural form is reached by its
    // full key, such as offline.pending_one. Choosing forms and filling in values is left to
    // translate().
    const Case cases[] = {
        {"common.loading", "Lädt …", "Loading …"},
        {"date.durationMinutes", "{{count}} Min.", "{{count}} min"},
        {"offline.pending_one", "{{count}} Änderung wartet", "{{count}} change waiting"},
        {"tray.pauseTomorrow", "Bis morgen", "Until tomorrow"},
        {"tasks.toast.completed", "„{{title}}“ erledigt", "“{{title}}” done"},
        {"tasks.priority.3", "Hoch", "High"},
        {"settings.hotkeys.keys.pageDown", "Bild ab", "PageDown"},
    };
    const TextTables& tables = TextTables::builtIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The expected texts hold umlauts and typographic quotes and must be read as UTF-8; the
        // keys are plain ASCII.
        EXPECT_EQ(tables.text(De, QString::fromLatin1(c.key)), QString::fromUtf8(c.german));
        EXPECT_EQ(tables.text(En, QString::fromLatin1(c.key)), QString::fromUtf8(c.english));
    }
}

TEST(TrayTexts, LabelsInTheTrayLanguageOrTheItemsId)
{
    struct Case {
        const char* argument;
        const char* key;
        const char* id;
        const char* expected;
    };
    // Each row gives the tray's language argument, the label's key, the id to fall back on and the
    // result. Unlike normaliseLanguage(), trayLanguage() does not reduce "en-GB" to English, so
    // "quit" reads "Beenden". The key "missing" has no label, so its id is shown.
    const Case cases[] = {
        {"en", "pauseTomorrow", "pause_tomorrow", "Until tomorrow"},
        {"de", "pauseTomorrow", "pause_tomorrow", "Bis morgen"},
        // Only exactly "en" is English for the tray.
        {"EN", "open", "open", "Öffnen"},
        {"fr", "quit", "quit", "Beenden"},
        {"en-GB", "quit", "quit", "Beenden"},
        {"en", "tooltip", "main", "Kelu Task"},
        {"en", "missing", "missing_id", "missing_id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.argument) + " " + c.key);
        EXPECT_EQ(trayText(trayLanguage(QString::fromLatin1(c.argument)), QString::fromLatin1(c.key),
                           QString::fromLatin1(c.id)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(TrayTexts, AMissingEnglishLabelShowsTheIdNotGerman)
{
    // The German "quit" is a number and the English tray section is empty, so both kinds of
    // unusable label occur.
    const TextTables tables(QJsonObject{{"tray", QJsonObject{{"open", "Öffnen"}, {"quit", 3}}}},
                            QJsonObject{{"tray", QJsonObject{}}});
    // translate() would fall back to German here; trayText() goes straight to the id, so English
    // shows "open" and not "Öffnen".
    EXPECT_EQ(trayText(En, "open", "open", tables), "open");
    EXPECT_EQ(trayText(De, "open", "open", tables), "Öffnen");
    EXPECT_EQ(trayText(De, "quit", "quit", tables), "quit") << "a label that is not a text";
}

} // namespace
