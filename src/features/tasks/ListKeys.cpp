/*
 * Finds a list's position, steps one place and asks for a sort key that fits there.
 */
#include "features/tasks/ListKeys.h"

#include "sync/domain/SortKey.h"

namespace kelu::tasks
{

std::optional<QString> listMoveKey(const QList<sync::TaskList>& ordered, QStringView listId, ListMove move)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        if (ordered[i].id == listId) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return std::nullopt;
    // Left adds -1 and Right adds 1; of three lists, the last at 2 would go to 3, so it gets no
    // key.
    const qsizetype target = index + static_cast<int>(move);
    if (target < 0 || target >= ordered.size())
        return std::nullopt;

    return sync::keyForMove(ordered.size(), index, target, [&](qsizetype i) { return ordered[i].sortKey; });
}

} // namespace kelu::tasks
