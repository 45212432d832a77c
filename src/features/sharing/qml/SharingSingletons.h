#pragma once

// The sharing view models as QML singletons. The program owns them and provides them to the
// engine before the pages load (see qmlsupport/EngineInstance.h).

#include "features/sharing/NotificationsSection.h"
#include "qmlsupport/EngineInstance.h"

#include <QtQml/qqmlregistration.h>

namespace kelu::sharing
{

struct NotificationsSingleton {
    Q_GADGET
    QML_FOREIGN(kelu::sharing::NotificationsSection)
    QML_NAMED_ELEMENT(Notifications)
    QML_SINGLETON

public:
    static NotificationsSection* create(QQmlEngine*, QJSEngine* engine)
    {
        return qml::provided<NotificationsSection>(engine);
    }
};

} // namespace kelu::sharing
