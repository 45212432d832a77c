#include "sync/engine/FlushBackoff.h"

#include <algorithm>
#include <cmath>

namespace kelu::sync
{

qint64 backoffDelayMs(int attempt, double random)
{
    // Past 2^8 the cap is reached anyway; bounding the exponent keeps the double finite.
    const int exponent = std::clamp(attempt, 0, 30);
    const double base = std::min(double(kBackoffCapMs), std::ldexp(double(kBackoffBaseMs), exponent));
    const double jittered = base * (1.0 + (random * 0.4 - 0.2));
    return std::llround(std::min(double(kBackoffCapMs), jittered));
}

} // namespace kelu::sync
