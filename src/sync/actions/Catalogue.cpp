/*
 * Joins the action groups into the one catalogue that the program shares, built under the
 * language's guarantee of a single initialisation.
 */
#include "sync/actions/Catalogue.h"

#include "sync/actions/ListClientActions.h"
#include "sync/actions/OnlineActions.h"
#include "sync/actions/ProfileActions.h"
#include "sync/actions/ProjectActions.h"
#include "sync/actions/TaskActions.h"
#include "sync/actions/TaskLifecycleActions.h"
#include "sync/actions/TimeActions.h"

namespace kelu::sync
{

const ActionCatalogue& standardCatalogue()
{
    // One line per group of actions; a new group is added here.
    static const ActionCatalogue catalogue = [] {
        ActionCatalogue c;
        // The group functions must share one signature to fit in this list. If two groups define
        // the same name, the later one wins.
        for (auto group : {taskActions, taskLifecycleActions, listClientActions, projectActions, timeActions,
                           profileActions, onlineActions})
            c.add(group());
        return c;
    }();
    return catalogue;
}

} // namespace kelu::sync
