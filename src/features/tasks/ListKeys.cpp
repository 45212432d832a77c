#include "features/tasks/ListKeys.h"

#include "sync/SortKey.h"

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
    const qsizetype target = index + static_cast<int>(move);
    if (target < 0 || target >= ordered.size())
        return std::nullopt;

    // Neighbours in the sequence without the moved list, around the target place.
    const auto remainingAt = [&](qsizetype i) -> const sync::TaskList& {
        return ordered[i < index ? i : i + 1];
    };
    const qsizetype remaining = ordered.size() - 1;
    std::optional<QString> before;
    std::optional<QString> after;
    if (target - 1 >= 0)
        before = remainingAt(target - 1).sortKey;
    if (target < remaining)
        after = remainingAt(target).sortKey;
    if (before && after && !(*before < *after))
        return std::nullopt;
    const sync::SortKeyResult key = sync::keyBetween(before, after);
    if (!key.ok())
        return std::nullopt;
    return key.key;
}

} // namespace kelu::tasks
