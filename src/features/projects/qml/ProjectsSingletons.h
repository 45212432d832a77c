/*
 * Makes existing C++ objects reachable from QML under fixed names while their classes stay free of
 * registration macros. Each struct is only a carrier: QML_FOREIGN names the real type,
 * QML_NAMED_ELEMENT the name pages use, and the engine calls the static create() when it needs the
 * singleton. create() constructs nothing itself; it passes the engine to qml::provided, which
 * looks up the object by type for that engine.
 */
#pragma once

// The projects view models as QML singletons. The program owns them and provides them to the
// engine before the pages load (see qmlsupport/EngineInstance.h).

#include "features/projects/AreaDetailModel.h"
#include "features/projects/ProjectOverviewModel.h"
#include "features/projects/ProjectsViewModel.h"
#include "features/sharing/MembersSection.h"
#include "features/sharing/StatusPageSection.h"
#include "features/time/ProjectTimeSection.h"
#include "qmlsupport/EngineInstance.h"

#include <QtQml/qqmlregistration.h>

namespace kelu::projects
{

struct ProjectsSingleton {
    // Q_GADGET gives the struct the meta-object the QML macros need without turning it into a
    // QObject.
    Q_GADGET
    QML_FOREIGN(kelu::projects::ProjectsViewModel)
    QML_NAMED_ELEMENT(Projects)
    QML_SINGLETON

public:
    // The engine finds this factory by its exact shape: static, named create, taking QQmlEngine*
    // and QJSEngine*. Without it QML would try to default-construct the type, which
    // ProjectsViewModel does not allow because its constructor takes references.
    static ProjectsViewModel* create(QQmlEngine*, QJSEngine* engine) { return qml::provided<ProjectsViewModel>(engine); }
};

struct ProjectMembersSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::sharing::MembersSection)
    QML_NAMED_ELEMENT(ProjectMembers)
    QML_SINGLETON

public:
    static sharing::MembersSection* create(QQmlEngine*, QJSEngine* engine)
    {
        return qml::provided<sharing::MembersSection>(engine);
    }
};

struct StatusPageSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::sharing::StatusPageSection)
    QML_NAMED_ELEMENT(StatusPage)
    QML_SINGLETON

public:
    static sharing::StatusPageSection* create(QQmlEngine*, QJSEngine* engine)
    {
        return qml::provided<sharing::StatusPageSection>(engine);
    }
};

// The overview of the wide panel (portfolio and board) and the area detail.
struct ProjectOverviewSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::projects::ProjectOverviewModel)
    QML_NAMED_ELEMENT(ProjectOverview)
    QML_SINGLETON

public:
    static ProjectOverviewModel* create(QQmlEngine*, QJSEngine* engine)
    {
        return qml::provided<ProjectOverviewModel>(engine);
    }
};

struct AreaDetailSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::projects::AreaDetailModel)
    QML_NAMED_ELEMENT(AreaDetail)
    QML_SINGLETON

public:
    static AreaDetailModel* create(QQmlEngine*, QJSEngine* engine) { return qml::provided<AreaDetailModel>(engine); }
};

// The project detail's time section.
struct ProjectTimeSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::time::ProjectTimeSection)
    QML_NAMED_ELEMENT(ProjectTime)
    QML_SINGLETON

public:
    static time::ProjectTimeSection* create(QQmlEngine*, QJSEngine* engine)
    {
        return qml::provided<time::ProjectTimeSection>(engine);
    }
};

} // namespace kelu::projects
