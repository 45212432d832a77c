#pragma once

// The tasks view's models as QML singletons. The program owns them and provides them to the
// engine before the pages load (see qmlsupport/EngineInstance.h).

#include "features/tasks/QuickCaptureModel.h"
#include "features/tasks/TaskDetailModel.h"
#include "features/tasks/TasksViewInputs.h"
#include "features/tasks/TasksViewModel.h"
#include "features/time/RunningTimeBar.h"
#include "features/time/TaskTimeSection.h"
#include "qmlsupport/EngineInstance.h"

#include <QtQml/qqmlregistration.h>

namespace kelu::tasks
{

struct TasksSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::tasks::TasksViewModel)
    QML_NAMED_ELEMENT(Tasks)
    QML_SINGLETON

public:
    static TasksViewModel* create(QQmlEngine*, QJSEngine* engine) { return qml::provided<TasksViewModel>(engine); }
};

struct TaskInputsSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::tasks::TasksViewInputs)
    QML_NAMED_ELEMENT(TaskInputs)
    QML_SINGLETON

public:
    static TasksViewInputs* create(QQmlEngine*, QJSEngine* engine) { return qml::provided<TasksViewInputs>(engine); }
};

struct QuickCaptureSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::tasks::QuickCaptureModel)
    QML_NAMED_ELEMENT(QuickCapture)
    QML_SINGLETON

public:
    static QuickCaptureModel* create(QQmlEngine*, QJSEngine* engine) { return qml::provided<QuickCaptureModel>(engine); }
};

struct TaskDetailSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::tasks::TaskDetailModel)
    QML_NAMED_ELEMENT(TaskDetail)
    QML_SINGLETON

public:
    static TaskDetailModel* create(QQmlEngine*, QJSEngine* engine) { return qml::provided<TaskDetailModel>(engine); }
};

// The running timer's bar (drawn by the panel above every view) and the task detail's time
// section.
struct RunningTimeSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::time::RunningTimeBar)
    QML_NAMED_ELEMENT(RunningTime)
    QML_SINGLETON

public:
    static time::RunningTimeBar* create(QQmlEngine*, QJSEngine* engine)
    {
        return qml::provided<time::RunningTimeBar>(engine);
    }
};

struct TaskTimeSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::time::TaskTimeSection)
    QML_NAMED_ELEMENT(TaskTime)
    QML_SINGLETON

public:
    static time::TaskTimeSection* create(QQmlEngine*, QJSEngine* engine)
    {
        return qml::provided<time::TaskTimeSection>(engine);
    }
};

} // namespace kelu::tasks
