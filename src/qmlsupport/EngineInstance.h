#pragma once

// How the program's own objects become QML singletons. The page side owns its view models;
// before the pages load it hands each one to the engine (`provide`), and the singleton's
// declared `create()` finds it there (`provided`). Each engine keeps its own objects, so
// tests can load pages over their own models in as many engines as they like.

#include <QJSEngine>
#include <QQmlEngine>
#include <QVariant>

namespace kelu::qml
{

namespace detail
{
template <typename T>
const char* engineKey()
{
    return T::staticMetaObject.className();
}
} // namespace detail

// The engine's instance of T from now on; it must outlive the pages the engine loads.
template <typename T>
void provide(QQmlEngine& engine, T& instance)
{
    engine.setProperty(detail::engineKey<T>(), QVariant::fromValue(static_cast<QObject*>(&instance)));
}

// The engine's instance of T, kept by its owner (the garbage collector never takes it), or
// null with a warning when the program did not provide one: the page that asked for it then
// fails to load, as with a missing import.
template <typename T>
T* provided(QJSEngine* engine)
{
    auto* instance = qobject_cast<T*>(engine->property(detail::engineKey<T>()).template value<QObject*>());
    if (!instance) {
        qWarning("QML singleton %s used, but the program provided none", detail::engineKey<T>());
        return nullptr;
    }
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

} // namespace kelu::qml
