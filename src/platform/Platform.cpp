#include "platform/Platform.h"

#include <algorithm>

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

std::optional<Monitor> nearestMonitor(const QList<Monitor>& monitors, const QRect& rect)
{
    if (auto m = monitorWithLargestOverlap(monitors, rect))
        return m;
    // Gaps between the rectangles along each axis (0 where they overlap on it), compared
    // by the square of the straight distance.
    const auto gap = [](qint64 aStart, qint64 aLength, qint64 bStart, qint64 bLength) {
        return std::max<qint64>({0, bStart - (aStart + aLength), aStart - (bStart + bLength)});
    };
    std::optional<Monitor> best;
    double bestDistance = 0; // squares of 33-bit gaps do not fit in 64 bits
    for (const Monitor& m : monitors) {
        const double dx = double(gap(rect.x(), rect.width(), m.bounds.x(), m.bounds.width()));
        const double dy = double(gap(rect.y(), rect.height(), m.bounds.y(), m.bounds.height()));
        const double distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) {
            best = m;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace kelu::platform
