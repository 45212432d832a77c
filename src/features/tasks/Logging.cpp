/*
 * Defines the task code's log category; by default it lets info and above through.
 */
#include "features/tasks/Logging.h"

namespace kelu::tasks
{
Q_LOGGING_CATEGORY(lcTasks, "kelu.tasks", QtInfoMsg)
} // namespace kelu::tasks
