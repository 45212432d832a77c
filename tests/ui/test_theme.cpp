/*
 * Tests the theme in three steps: token strings parsed into named values, those values read back
 * through QML's Theme, and the animated pieces that use them. The QML tests share one path:
 * engineWith() sets the motion variable and builds an engine, make() creates a small piece in it,
 * and evaluate() or property() reads the result. The engine comes first because the piece depends
 * on it and must be destroyed before it. The last test runs no animation and instead scans the
 * module's QML source for clashing property names.
 */
#include "ui/theme/Fonts.h"
#include "ui/theme/ReducedMotion.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeTokens.h"

#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QJSValue>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "ui/QmlModules.h"

using namespace kelu::ui;

namespace
{

// A fresh engine whose Theme sees the given motion setting.
std::unique_ptr<QQmlEngine> engineWith(bool reducedMotion)
{
    // Set before the engine exists, so that code loaded into it finds the new value. The variable
    // belongs to the whole process and isn't restored, so a setting lasts until the next call.
    qputenv("KELU_REDUCED_MOTION", reducedMotion ? "1" : "0");
    auto engine = std::make_unique<QQmlEngine>();
    kelu::ui::findQmlModules(*engine);
    return engine;
}

// Callers pass only the object's body, since the imports are put in front of it. A piece that
// fails to build is recorded with its error text and comes back null, so callers assert on the
// result before using it.
std::unique_ptr<QObject> make(QQmlEngine& engine, const QByteArray& qml)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Kelu.Theme\n" + qml, QUrl(QStringLiteral("qrc:/test/Piece.qml")));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << qPrintable(component.errorString());
    return object;
}

// The expression runs in the context the scope object was created in, which is why Theme resolves
// through that piece's imports. The scope must therefore come from make().
QVariant evaluate(QObject* scope, const QString& expression)
{
    QQmlExpression e(qmlContext(scope), scope, expression);
    const QVariant value = e.evaluate();
    EXPECT_FALSE(e.hasError()) << qPrintable(expression + u' ' + e.error().toString());
    // Arrays come back as script values.
    return value.typeId() == qMetaTypeId<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

TEST(ThemeTokens, ValueFormsBecomeQmlProperties)
{
    // The raw string needs its own delimiter, because values such as "rgba(1,2,3)" contain the )"
    // that would end a plain one.
    const QJsonObject tokens = QJsonDocument::fromJson(R"json({
        "--color-scrim": "rgba(10,12,16,.5)",
        "--color-panel-bg": "#14181F",
        "--color-panel-shadow": "0 24px 60px rgba(0, 0, 0, .45)",
        "--font-size-2xl": "26px",
        "--font-weight-bold": "700",
        "--motion-panel-duration": "0.38s",
        "--motion-quick": "90ms",
        "--motion-panel-easing": "cubic-bezier(.2,.8,.2,1)",
        "--font-family-mono": "\"Geist Mono\", \"Cascadia Mono\", monospace",
        "--bad-hex": "#12345",
        "--bad-rgba": "rgba(1,2,3)",
        "--bad-channel": "rgba(256,0,0,1)",
        "--bad-unit": "12em",
        "--bad-shadow": "0 24px rgba(0,0,0,.45)",
        "--bad-empty": ""
    })json")
                                   .object();
    QStringList errors;
    // Keyed by name, so the order in which the properties are produced doesn't matter.
    QHash<QString, QVariant> found;
    for (const ThemeProperty& p : themeProperties(tokens, &errors))
        found.insert(p.name, p.value);

    // QColor compares 16-bit channels, so the alpha is set as a fraction. The nearest 8-bit value,
    // 128 of 255, would not compare equal to 0.5.
    QColor scrim(10, 12, 16);
    scrim.setAlphaF(0.5f);
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.45f);
    // One shadow token yields four properties: its colour, offsets 0 and 24, and blur 60. Times
    // become milliseconds, so 0.38s is 380, and the easing's four numbers gain the end point 1, 1
    // that a QML bezier curve needs.
    const QHash<QString, QVariant> expected{
        {"colorScrim", scrim},
        {"colorPanelBg", QColor(0x14, 0x18, 0x1F)},
        {"colorPanelShadow", shadow},
        {"colorPanelShadowOffsetX", 0},
        {"colorPanelShadowOffsetY", 24},
        {"colorPanelShadowBlur", 60},
        {"fontSize2xl", 26},
        {"fontWeightBold", 700},
        {"motionPanelDuration", 380},
        {"motionQuick", 90},
        {"motionPanelEasing", QVariantList{0.2, 0.8, 0.2, 1.0, 1.0, 1.0}},
        {"fontFamilyMono", QStringList{"Geist Mono", "Cascadia Mono", "monospace"}},
    };
    // Comparing the whole map also proves that no rejected token left a property behind.
    EXPECT_EQ(found, expected);
    errors.sort();
    // Errors carry the token's own name. Among the rejected forms are a five-digit hex colour, an
    // rgba without alpha, a channel of 256 and a shadow without a blur.
    EXPECT_EQ(errors, (QStringList{"--bad-channel", "--bad-empty", "--bad-hex", "--bad-rgba", "--bad-shadow",
                                   "--bad-unit"}));
}

TEST(Theme, QmlSeesEveryTokenOfTheTable)
{
    auto engine = engineWith(false);
    // The empty object exists only to give evaluate() a context with the theme imported.
    auto probe = make(*engine, "QtObject {}");
    ASSERT_TRUE(probe);

    QStringList errors;
    const QList<ThemeProperty> properties = themeProperties(builtInTokens(), &errors);
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.join(u' '));
    // With an empty table the loop below would pass without checking anything.
    ASSERT_FALSE(properties.isEmpty()) << "the token table did not load";
    for (const ThemeProperty& property : properties) {
        SCOPED_TRACE(qPrintable(property.name));
        const QVariant seen = evaluate(probe.get(), QStringLiteral("Theme.") + property.name);
        if (property.value.typeId() == QMetaType::QStringList)
            continue; // font stacks are resolved, checked below
        if (property.value.typeId() == QMetaType::QColor)
            EXPECT_EQ(seen.value<QColor>(), property.value.value<QColor>());
        else
            EXPECT_EQ(seen, property.value);
    }
    EXPECT_EQ(evaluate(probe.get(), "Theme.fontFamilySans").toString(), "Geist");
    EXPECT_EQ(evaluate(probe.get(), "Theme.fontFamilyMono").toString(), "Geist Mono");
    // A few names the views use, to catch a table that lost its entries.
    for (const char* name : {"colorPanelBg", "fontSizeBase", "radiusPanel", "space4", "sizeDockWidth",
                             "motionPanelDuration", "colorPanelShadowBlur"})
        EXPECT_TRUE(evaluate(probe.get(), QStringLiteral("Theme.") + QLatin1String(name)).isValid()) << name;
}

TEST(Theme, TokensCannotBeOverwritten)
{
    auto engine = engineWith(false);
    // The assignment runs while the piece is being completed. A script error there is only a
    // warning, so the piece still builds and the value can be read afterwards.
    auto probe = make(*engine, "QtObject { Component.onCompleted: Theme.colorPanelBg = \"red\" }");
    ASSERT_TRUE(probe);
    EXPECT_EQ(evaluate(probe.get(), "Theme.colorPanelBg").value<QColor>(), QColor(0x14, 0x18, 0x1F));
}

TEST(Theme, GeistIsRegisteredInItsWeights)
{
    ASSERT_TRUE(registerThemeFonts());
    EXPECT_TRUE(QFontDatabase::hasFamily("Geist"));
    EXPECT_TRUE(QFontDatabase::hasFamily("Geist Mono"));
    const QStringList styles = QFontDatabase::styles("Geist");
    for (const char* style : {"Regular", "Medium", "SemiBold", "Bold"})
        EXPECT_TRUE(styles.contains(QLatin1String(style))) << style << qPrintable(styles.join(u','));
    // A family that isn't installed is skipped in favour of the next one. The generic name
    // "monospace" resolves to the system's fixed font.
    EXPECT_EQ(resolveFontFamily({"No Such Font", "Geist"}, QFontDatabase::GeneralFont), "Geist");
    EXPECT_EQ(resolveFontFamily({"No Such Font", "monospace"}, QFontDatabase::FixedFont),
              QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
}

TEST(ReducedMotion, EnvironmentOverridesTheSystem)
{
    // The override has three outcomes: "1" and "0" decide, and any other text, the empty one
    // included, leaves the choice open.
    EXPECT_EQ(reducedMotionOverride("1"), true);
    EXPECT_EQ(reducedMotionOverride("0"), false);
    EXPECT_EQ(reducedMotionOverride(""), std::nullopt);
    EXPECT_EQ(reducedMotionOverride("yes"), std::nullopt);
    for (const bool reduced : {true, false}) {
        auto engine = engineWith(reduced);
        auto probe = make(*engine, "QtObject {}");
        ASSERT_TRUE(probe);
        EXPECT_EQ(evaluate(probe.get(), "Theme.reducedMotion").toBool(), reduced);
        EXPECT_EQ(evaluate(probe.get(), "Theme.duration(200)").toInt(), reduced ? 0 : 200);
    }
}

TEST(Animations, PanelEntersFromTheDocksSide)
{
    struct Case {
        const char* side;
        bool reduced;
        double startOffset;
    };
    // The offset's sign follows the dock: the panel starts 24 to the right for a right dock and 24
    // to the left for a left one. Reduced motion starts it at its resting place.
    const Case cases[] = {{"right", false, 24}, {"left", false, -24}, {"right", true, 0}, {"left", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.side) + (c.reduced ? " reduced" : ""));
        auto engine = engineWith(c.reduced);
        auto entry =
            make(*engine, QByteArray("PanelEntry { width: 420; height: 600; dockSide: \"") + c.side + "\" }");
        ASSERT_TRUE(entry);
        // The call is direct on this thread, so the checks below see the starting state before the
        // event loop advances the animation.
        QMetaObject::invokeMethod(entry.get(), "play");
        EXPECT_EQ(entry->property("offset").toDouble(), c.startOffset);
        EXPECT_EQ(entry->property("opacity").toDouble(), c.reduced ? 1.0 : 0.0);
        EXPECT_EQ(entry->property("running").toBool(), !c.reduced);
        // With reduced motion this holds at once; otherwise the event loop has to run until the
        // animation ends.
        ASSERT_TRUE(kelu::test::spinUntil([&] { return !entry->property("running").toBool(); }));
        EXPECT_EQ(entry->property("offset").toDouble(), 0.0);
        EXPECT_EQ(entry->property("opacity").toDouble(), 1.0);
    }
}

TEST(Animations, ReducedMotionShowsStatesAtOnce)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "full");
        auto engine = engineWith(reduced);

        auto toast = make(*engine, "ToastEntry {}");
        ASSERT_TRUE(toast);
        QMetaObject::invokeMethod(toast.get(), "play");
        EXPECT_EQ(toast->property("offset").toDouble(), reduced ? 0.0 : 8.0) << "rises from 8 px below";
        EXPECT_EQ(toast->property("running").toBool(), !reduced);

        auto row = make(*engine, "HeldRowFade {}");
        ASSERT_TRUE(row);
        // The fade has no play() call here; changing the property is what starts it.
        row->setProperty("leaving", true);
        EXPECT_EQ(row->property("running").toBool(), !reduced);
        // The end values can be checked only here, because the full fade is still under way at
        // this point.
        if (reduced) {
            EXPECT_DOUBLE_EQ(row->property("opacity").toDouble(), 0.4);
            EXPECT_EQ(row->property("strikeOpacity").toDouble(), 1.0);
        }
        // In the full case this interrupts a running fade, which must stop and reset at once
        // rather than animate back.
        row->setProperty("leaving", false);
        EXPECT_FALSE(row->property("running").toBool());
        EXPECT_EQ(row->property("opacity").toDouble(), 1.0) << "a reopened row is whole again";
        EXPECT_EQ(row->property("strikeOpacity").toDouble(), 0.0);

        auto button = make(*engine, "DockWiggle { width: 44; height: 44 }");
        ASSERT_TRUE(button);
        QMetaObject::invokeMethod(button.get(), "play");
        EXPECT_EQ(button->property("running").toBool(), !reduced) << "the dock does not wiggle";

        // The pulse starts by itself, and runs only while it is visible, active and motion isn't
        // reduced. The steps below switch off one condition at a time.
        auto pulse = make(*engine, "ThinkingPulse {}");
        ASSERT_TRUE(pulse);
        EXPECT_EQ(pulse->property("running").toBool(), !reduced);
        pulse->setProperty("visible", false);
        EXPECT_FALSE(pulse->property("running").toBool()) << "a hidden pulse would keep the window drawing";
        pulse->setProperty("visible", true);
        EXPECT_EQ(pulse->property("running").toBool(), !reduced);
        pulse->setProperty("active", false);
        EXPECT_FALSE(pulse->property("running").toBool());
        EXPECT_EQ(pulse->property("opacity").toDouble(), 1.0);
    }
}

} // namespace

namespace
{

// A delegate's required property takes the value of the model role of the same name. Named
// like a property the delegate's own type already has ("color" on a Rectangle, "enabled" on
// any Item), it hides that property: the role's value no longer reaches the delegate's look,
// or the delegate's look is lost. Every delegate of the module is checked against the
// properties of the types delegates are made of.
TEST(Delegates, NoRequiredPropertyHidesOneOfTheItemsOwn)
{
    auto engine = engineWith(false);
    QSet<QByteArray> taken;
    for (const QByteArray type : {"Item {}", "Rectangle {}", "Text {}", "MouseArea {}"}) {
        const auto object = make(*engine, type);
        ASSERT_TRUE(object);
        const QMetaObject* meta = object->metaObject();
        // Counting from 0 instead of the type's own offset includes inherited properties, so
        // Item's names are covered through each type as well.
        for (int i = 0; i < meta->propertyCount(); ++i)
            taken.insert(meta->property(i).name());
    }
    // Captures the name after the type: "required property string title" gives "title".
    static const QRegularExpression required(QStringLiteral("required property \\S+ (\\w+)"));
    QStringList files;
    // The files are read from the compiled-in resources, so the test doesn't depend on a source
    // directory.
    QDirIterator it(QStringLiteral(":/qt/qml/Kelu"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Without this check, a wrong path would give an empty list and a test that passes without
    // reading a file.
    ASSERT_GT(files.size(), 20) << "the module's QML files are not where they were expected";
    for (const QString& path : std::as_const(files)) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = required.globalMatch(text); match.hasNext();) {
            const QString name = match.next().captured(1);
            EXPECT_FALSE(taken.contains(name.toUtf8()))
                << qPrintable(path) << ": required property " << qPrintable(name);
        }
    }
}

} // namespace
