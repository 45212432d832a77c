/*
 * Creates a small QML item against the Kelu.I18n module and checks that its bindings show new
 * texts after a language switch made from C++, with no reload. The engine's I18n instance holds a
 * panel and a dock translator with separate languages, so the test switches one, then the other,
 * and reads the item's properties after each switch.
 */
#include "i18n/qml/I18n.h"
#include "support/QtPrinters.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// A statically linked QML plugin must be imported by name, or `import Kelu.I18n` may find no
// module.
Q_IMPORT_QML_PLUGIN(Kelu_I18nPlugin)

using namespace kelu::i18n;

namespace
{

TEST(I18nForQml, BindingsRedrawWhenTheirPageSwitches)
{
    QQmlEngine engine;
    I18n* i18n = I18n::forEngine(engine);
    // Set before the item exists, so the first expected texts do not depend on the start language.
    i18n->dock()->setLanguage(Language::German);
    i18n->panel()->setLanguage(Language::German);

    QQmlComponent component(&engine);
    // byRevision reads revision only to make the binding depend on it; the comma operator then
    // yields the translated text.
    component.setData(R"(
        import QtQuick
        import Kelu.I18n
        Item {
            property string close: I18n.panel.t("common.close")
            property string pending: I18n.panel.t("offline.pending", {count: 3})
            property string dockLabel: I18n.dock.t("dock.label")
            property string shared: I18n.forWindow("panel").t("nav.calendar")
            property string byRevision: I18n.panel.revision, I18n.panel.translate("nav.projects")
            property var languages: I18n.languages
        })",
                      QUrl(QStringLiteral("qrc:/test/I18n.qml")));
    // The caller owns the created object. Declared after the engine, it is destroyed before it.
    std::unique_ptr<QObject> item(component.create());
    ASSERT_TRUE(item) << qPrintable(component.errorString());

    EXPECT_EQ(item->property("close").toString(), "Schließen");
    EXPECT_EQ(item->property("pending").toString(), "3 Änderungen warten");
    EXPECT_EQ(item->property("dockLabel").toString(), "Widget-Dock");
    EXPECT_EQ(item->property("languages").toStringList(), (QStringList{"de", "en"}));
    EXPECT_EQ(engine.singletonInstance<I18n*>(qmlTypeId("Kelu.I18n", 1, 0, "I18n")), i18n)
        << "QML sees the instance the C++ side drives";

    i18n->panel()->setLanguage(Language::English);
    EXPECT_EQ(item->property("close").toString(), "Close");
    EXPECT_EQ(item->property("pending").toString(), "3 changes waiting");
    EXPECT_EQ(item->property("shared").toString(), "Calendar");
    EXPECT_EQ(item->property("byRevision").toString(), "Projects");
    EXPECT_EQ(item->property("dockLabel").toString(), "Widget-Dock") << "the dock keeps its own language";

    i18n->dock()->setLanguage(Language::English);
    EXPECT_EQ(item->property("dockLabel").toString(), "Widget dock");
}

} // namespace
