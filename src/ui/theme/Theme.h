#pragma once

#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace kelu::ui
{

// The one dark theme for QML: every design token as a read-only property under its QML
// name (Theme.colorPanelBg, Theme.fontSizeBase, Theme.space4, Theme.motionPanelDuration,
// …), the font families resolved against the registered fonts, and whether the system
// asks for reduced motion.
class Theme : public QQmlPropertyMap
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reducedMotion READ reducedMotion CONSTANT)

public:
    explicit Theme(bool reducedMotion, QObject* parent = nullptr);
    // Registers the fonts and reads the motion setting on the engine's first use.
    static Theme* create(QQmlEngine*, QJSEngine*);

    bool reducedMotion() const { return m_reducedMotion; }
    // A transition's length: none under reduced motion, so state changes show at once.
    Q_INVOKABLE int duration(int ms) const { return m_reducedMotion ? 0 : ms; }

protected:
    // Tokens are constants: QML cannot overwrite them.
    QVariant updateValue(const QString& key, const QVariant& input) override;

private:
    bool m_reducedMotion;
};

} // namespace kelu::ui
