#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <optional>

namespace kelu::ui
{

// One property of the Theme singleton, made from one design token.
struct ThemeProperty {
    QString name;
    QVariant value;
};

// The design tokens, written once with their CSS names and values (tokens.json).
QJsonObject builtInTokens();

// The QML name of a token: "--color-panel-bg" → "colorPanelBg", "--space-4" → "space4".
QString qmlTokenName(QStringView cssName);

// "#RRGGBB" or "rgba(r,g,b,a)" with a fractional alpha; none for anything else.
std::optional<QColor> parseCssColor(QStringView text);

// The QML properties of the tokens, by the form of each value:
// - a colour → QColor;
// - a shadow "x y blur colour" → the colour under the token's name, and the lengths as
//   <name>OffsetX, <name>OffsetY, <name>Blur;
// - a font stack (token "--font-family-…") → the list of families, generic names included;
// - a length "12px" or a plain number (weights) → the number;
// - a duration "0.38s" / "250ms" → whole milliseconds;
// - "cubic-bezier(x1,y1,x2,y2)" → QML's easing.bezierCurve list [x1, y1, x2, y2, 1, 1].
// A value of no known form is left out and named in `errors`.
QList<ThemeProperty> themeProperties(const QJsonObject& tokens, QStringList* errors = nullptr);

} // namespace kelu::ui
