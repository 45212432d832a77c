#include "platform/Platform.h"

namespace kelu::platform
{

std::optional<Monitor> monitorWithLargestOverlap(const QList<Monitor>& monitors, const QRect& rect)
{
    std::optional<Monitor> best;
    qint64 bestArea = 0;
    for (const Monitor& m : monitors) {
        const QRect common = m.bounds.intersected(rect);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = m;
        }
    }
    return best;
}

} // namespace kelu::platform
