/*
 * Pins down how translate() gets from a key, a language and values to a text: it looks in the
 * current language, then in German, and at last returns the key. A numeric count picks a plural
 * form on the way, and placeholders are filled in once. A small pair of tables has gaps that force
 * these fallbacks, and one test repeats the plural choice on the built-in tables. The last tests
 * cover the reduction of language tags and the Translator's change signal.
 */
#include "i18n/Language.h"
#include "i18n/Translate.h"
#include "i18n/Translator.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelu::i18n;

namespace
{

constexpr auto De = Language::German;
constexpr auto En = Language::English;

// Text that does not parse gives an empty object without an error, so a typo in the fixture shows
// up as keys returned in place of texts.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// A small pair of tables where English lacks some texts and forms.
const TextTables& fixture()
{
    // Static, so the tables are built once and outlive a Translator that is given them. Among the
    // English gaps are germanOnly, items_zero and all of "s". germanForms is a plain key in
    // English but exists only as _one and _other in German, which tests the order of the lookup.
    static const TextTables tables(json(R"({
        "a": {"both": "Deutsch", "germanOnly": "nur deutsch", "hello": "Hallo {{name}}, {{ name }}!",
              "two": "{{a}}+{{b}}", "open": "{{a"},
        "n": {"pending_one": "{{count}} Änderung", "pending_other": "{{count}} Änderungen",
              "items_zero": "keine", "items_one": "ein Ding", "items_other": "{{count}} Dinge",
              "germanForms_one": "eins", "germanForms_other": "viele", "plain": "{{count}} x"},
        "s": {"section": {"leaf": "Blatt"}, "number": 5}
    })"),
                                   json(R"({
        "a": {"both": "English", "hello": "Hello {{name}}"},
        "n": {"pending_one": "{{count}} change", "pending_other": "{{count}} changes",
              "items_one": "one thing", "items_other": "{{count}} things", "germanForms": "forms"},
        "s": {}
    })"));
    return tables;
}

TEST(Translate, FallsBackToGermanThenToTheKey)
{
    struct Case {
        Language language;
        const char* key;
        const char* expected;
    };
    // The key is the last resort, so a gap stays visible. For "s.number" English has nothing and
    // German has the number 5, which is no text, so the key comes back. An empty key gives an
    // empty text.
    const Case cases[] = {
        {En, "a.both", "English"},
        {De, "a.both", "Deutsch"},
        {En, "a.germanOnly", "nur deutsch"},
        {En, "a.nowhere", "a.nowhere"},
        {De, "s.section.leaf", "Blatt"},
        // A section or a number is no text.
        {De, "s.section", "s.section"},
        {En, "s.number", "s.number"},
        {De, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(translate(fixture(), c.language, QString::fromLatin1(c.key)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(Translate, InterpolatesValuesAsPlainText)
{
    struct Case {
        const char* key;
        QVariantMap values;
        const char* expected;
    };
    // The German "hello" holds {{name}} and {{ name }}, and both are filled, so inner spaces do
    // not matter. Markup goes in unchanged. A value that is not given leaves a gap, "Hallo , !",
    // while "{{a" is never closed and stays as it is, even with a value for a.
    const Case cases[] = {
        {"a.hello", {{"name", "Ada"}}, "Hallo Ada, Ada!"},
        {"a.hello", {{"name", "<b>&amp;</b>"}}, "Hallo <b>&amp;</b>, <b>&amp;</b>!"},
        // An inserted value is not read for placeholders again.
        {"a.hello", {{"name", "{{name}}"}}, "Hallo {{name}}, {{name}}!"},
        {"a.hello", {}, "Hallo , !"},
        {"a.two", {{"a", 1}, {"b", 2.5}}, "1+2.5"},
        {"a.open", {{"a", "x"}}, "{{a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(translate(fixture(), De, QString::fromLatin1(c.key), c.values),
                  QString::fromUtf8(c.expected));
    }
}

TEST(Translate, ChoosesPluralFormsByCount)
{
    struct Case {
        Language language;
        const char* key;
        QVariant count;
        const char* expected;
    };
    // All forms of the current language are tried before German, so English "items" with 0 gives
    // its own "0 things" and not the German "keine". Only a number equal to 1 takes _one: 1.5 goes
    // to _other, and 0.0 counts as 0. The text "1" leaves just the plain key, which "plain" has
    // and "pending" lacks, so the latter returns its key.
    const Case cases[] = {
        {De, "n.pending", 1, "1 Änderung"},
        {De, "n.pending", 3, "3 Änderungen"},
        {En, "n.pending", 1, "1 change"},
        {En, "n.pending", 3, "3 changes"},
        // Without a _zero form, 0 is plural.
        {En, "n.pending", 0, "0 changes"},
        {De, "n.pending", 1.5, "1.5 Änderungen"},
        {De, "n.pending", qint64(1), "1 Änderung"},
        // The _zero form wins for 0 where it exists; English lacks it and uses its own _other.
        {De, "n.items", 0, "keine"},
        {De, "n.items", 0.0, "keine"},
        {En, "n.items", 0, "0 things"},
        {En, "n.items", 1, "one thing"},
        // A count given as text chooses no form.
        {De, "n.plain", QStringLiteral("1"), "1 x"},
        {De, "n.pending", QStringLiteral("1"), "n.pending"},
        // The current language's plain key comes before German's forms.
        {En, "n.germanForms", 1, "forms"},
        {De, "n.germanForms", 1, "eins"},
        {De, "n.germanForms", 7, "viele"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.count.toString().toStdString());
        // The count does two jobs: it picks the form and fills {{count}}.
        EXPECT_EQ(translate(fixture(), c.language, QString::fromLatin1(c.key), {{"count", c.count}}),
                  QString::fromUtf8(c.expected));
    }
}

TEST(Translate, BuiltInTablesServeThePendingCount)
{
    const TextTables& tables = TextTables::builtIn();
    // The tables hold pending_one and no text under the bare key is needed: 1 leads to "{{count}}
    // Änderung wartet", which is then filled in.
    EXPECT_EQ(translate(tables, De, "offline.pending", {{"count", 1}}), "1 Änderung wartet");
    EXPECT_EQ(translate(tables, De, "offline.pending", {{"count", 3}}), "3 Änderungen warten");
    EXPECT_EQ(translate(tables, En, "offline.pending", {{"count", 3}}), "3 changes waiting");
}

TEST(NormaliseLanguage, KeepsGermanAndEnglishOnly)
{
    struct Case {
        const char* tag;
        Language expected;
    };
    // The part before the first hyphen or underscore decides, in either letter case. "En_us" and
    // "en-" therefore give English, while "eng" and "e" do not match as a whole and "-en" starts
    // with an empty part. Whatever is not English becomes German.
    const Case cases[] = {
        {"en-GB", En}, {"de-AT", De}, {"fr-FR", De}, {"en", En},    {"EN", En}, {"En_us", En},
        {"de", De},    {"", De},      {"-en", De},   {"eng", De},   {"e", De},  {"en-", En},
        {"en-US", En}, {"en_US", En}, {"EN-us", En}, {"de-DE", De},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(normaliseLanguage(QString::fromLatin1(c.tag)), c.expected);
    }
}

TEST(Translator, SignalsOnlyRealChanges)
{
    Translator translator(De, nullptr, fixture());
    // The spy records signals as they are emitted, so the counts can be read right after
    // setLanguage() without running the event loop.
    QSignalSpy changed(&translator, &Translator::languageChanged);
    // German is already set, so this call must stay silent; the next one is the first real change.
    translator.setLanguage(De);
    EXPECT_EQ(changed.count(), 0);
    translator.setLanguage(En);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(translator.languageCode(), "en");
    EXPECT_EQ(translator.translate("a.both"), "English");
    EXPECT_EQ(translator.translate("a.germanOnly"), "nur deutsch");
}

} // namespace
