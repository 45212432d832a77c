/*
 * Fills a QML property map from the design tokens and then closes it to new keys. Fonts have to be
 * registered before the constructor runs, because it resolves each font stack to one family
 * through the font database.
 */
#include "ui/theme/Theme.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Logging.h"
#include "ui/theme/ReducedMotion.h"
#include "ui/theme/ThemeTokens.h"

namespace kelu::ui
{

// Handing `this` to the base constructor makes this class's own members, such as reducedMotion and
// duration(), visible to QML beside the tokens.
Theme::Theme(bool reducedMotion, QObject* parent)
    : QQmlPropertyMap(this, parent), m_reducedMotion(reducedMotion)
{
    QStringList errors;
    const QList<ThemeProperty> properties = themeProperties(builtInTokens(), &errors);
    if (!errors.isEmpty())
        qCWarning(lcUi) << "design tokens without a known form:" << errors;
    for (const ThemeProperty& property : properties) {
        if (property.value.typeId() == QMetaType::QStringList) {
            // A stack that ends in "monospace" falls back to the system's fixed-pitch font.
            const QStringList stack = property.value.toStringList();
            const auto kind = stack.contains(QLatin1String("monospace")) ? QFontDatabase::FixedFont
                                                                         : QFontDatabase::GeneralFont;
            insert(property.name, resolveFontFamily(stack, kind));
        } else {
            insert(property.name, property.value);
        }
    }
    // Must follow the last insert, since a frozen map takes no new keys.
    freeze();
}

Theme* Theme::create(QQmlEngine*, QJSEngine*)
{
    registerThemeFonts();
    return new Theme(prefersReducedMotion());
}

// The map stores what this returns for a write from QML, so returning the current value leaves the
// token unchanged.
QVariant Theme::updateValue(const QString& key, const QVariant&)
{
    return value(key);
}

} // namespace kelu::ui
