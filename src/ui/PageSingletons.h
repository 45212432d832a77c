/*
 * Gives existing C++ objects a name in QML without adding registration macros to their classes.
 * Each struct names its class with QML_FOREIGN and the name pages use with QML_NAMED_ELEMENT. When
 * a page first uses that name, the QML engine calls the struct's create(), which looks up the
 * object provided for that engine instead of constructing one. An object therefore has to be
 * provided before the first use of its name.
 */
#pragma once

// The frame's models as QML singletons: the dock page, the panel frame and its data line,
// sign-in and the settings. The program owns them and provides them to the engine before
// the pages load (see qmlsupport/EngineInstance.h).

#include "account/SignInView.h"
#include "qmlsupport/EngineInstance.h"
#include "settings/DockSettings.h"
#include "settings/HotkeyRecorder.h"
#include "ui/frame/DockPageModel.h"
#include "ui/frame/PanelData.h"
#include "ui/frame/PanelFrameModel.h"

#include <QtQml/qqmlregistration.h>

namespace kelu::ui
{

// Pages write DockModel, although the class is DockPageModel.
struct DockModelSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::ui::DockPageModel)
    QML_NAMED_ELEMENT(DockModel)
    QML_SINGLETON

public:
    // Called once per engine, which then keeps using the returned object. The lookup goes by the
    // engine and the template type, so that type has to match the one the object was provided as.
    static DockPageModel* create(QQmlEngine*, QJSEngine* engine) { return qml::provided<DockPageModel>(engine); }
};

struct PanelFrameSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::ui::PanelFrameModel)
    QML_NAMED_ELEMENT(PanelFrame)
    QML_SINGLETON

public:
    static PanelFrameModel* create(QQmlEngine*, QJSEngine* engine) { return qml::provided<PanelFrameModel>(engine); }
};

struct PanelDataSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::ui::PanelData)
    QML_NAMED_ELEMENT(PanelData)
    QML_SINGLETON

public:
    static PanelData* create(QQmlEngine*, QJSEngine* engine) { return qml::provided<PanelData>(engine); }
};

// The class comes from the account namespace; QML sees just the short name SignIn.
struct SignInSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::account::SignInView)
    QML_NAMED_ELEMENT(SignIn)
    QML_SINGLETON

public:
    static account::SignInView* create(QQmlEngine*, QJSEngine* engine)
    {
        return qml::provided<account::SignInView>(engine);
    }
};

struct DockSettingsSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::settings::DockSettings)
    QML_NAMED_ELEMENT(DockSettings)
    QML_SINGLETON

public:
    static settings::DockSettings* create(QQmlEngine*, QJSEngine* engine)
    {
        return qml::provided<settings::DockSettings>(engine);
    }
};

struct HotkeyRecorderSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::settings::HotkeyRecorder)
    QML_NAMED_ELEMENT(HotkeyRecorder)
    QML_SINGLETON

public:
    static settings::HotkeyRecorder* create(QQmlEngine*, QJSEngine* engine)
    {
        return qml::provided<settings::HotkeyRecorder>(engine);
    }
};

} // namespace kelu::ui
