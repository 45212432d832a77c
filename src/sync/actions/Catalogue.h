#pragma once

#include "sync/actions/Action.h"

namespace kelu::sync
{

// Every action of the program. Built once, on first use.
const ActionCatalogue& standardCatalogue();

} // namespace kelu::sync
