/*
 * Gives each QML engine one object holding the texts of both pages. C++ through forEngine() and
 * QML through create() reach the same instance, whichever asks first.
 */
#include "i18n/qml/I18n.h"

#include <QQmlEngine>

namespace kelu::i18n
{

I18n::I18n(QQmlEngine& engine)
    : QObject(&engine), m_dock(normaliseLanguage(systemLanguageTag()), this),
      m_panel(normaliseLanguage(systemLanguageTag()), this)
{
    // Members: forWindow() hands them to QML, which must never collect them.
    QJSEngine::setObjectOwnership(&m_dock, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(&m_panel, QJSEngine::CppOwnership);
}

I18n* I18n::forEngine(QQmlEngine& engine)
{
    // The empty name matches any object name; the type and the direct parent identify the
    // instance.
    if (auto* existing = engine.findChild<I18n*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    // The engine is the parent and deletes it, so callers must not.
    return new I18n(engine);
}

I18n* I18n::create(QQmlEngine* engine, QJSEngine*)
{
    I18n* instance = forEngine(*engine);
    // The engine's child, not the garbage collector's.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

QStringList I18n::languages() const
{
    QStringList codes;
    for (const Language language : kLanguages)
        codes << languageCode(language);
    return codes;
}

PageTexts* I18n::forWindow(const QString& windowLabel)
{
    // The comparison is exact: "Dock" or an empty label gives the panel.
    return windowLabel == u"dock" ? &m_dock : &m_panel;
}

} // namespace kelu::i18n
