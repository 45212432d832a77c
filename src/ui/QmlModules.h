#pragma once

// Every QML module of the program, imported into a binary that loads the pages. Include it
// in one source file of that binary, which links kelu_qml_modules, and let each engine find
// the modules.

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Kelu_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kelu_TasksPlugin)
Q_IMPORT_QML_PLUGIN(Kelu_ProjectsPlugin)
Q_IMPORT_QML_PLUGIN(Kelu_SharingPlugin)
Q_IMPORT_QML_PLUGIN(Kelu_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Kelu_I18nPlugin)

namespace kelu::ui
{

// The modules are compiled in, under qrc:/qt/qml; Qt 6.4 looks there for a module's QML files
// only when told.
inline void findQmlModules(QQmlEngine& engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

} // namespace kelu::ui
