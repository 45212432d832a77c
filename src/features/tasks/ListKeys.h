#pragma once

// Sort keys for custom lists made or moved in the tasks view.

#include "sync/domain/Records.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace kelu::tasks
{

enum class ListMove { Left = -1, Right = 1 };

// The key that moves `listId` one place left or right among `ordered` (the custom lists in
// list order), or nothing when that move is not offered: the list is unknown or already at
// that end, its new neighbours' keys are not strictly ordered (two devices can write the
// same key), or no key fits between them.
std::optional<QString> listMoveKey(const QList<sync::TaskList>& ordered, QStringView listId, ListMove move);

} // namespace kelu::tasks
