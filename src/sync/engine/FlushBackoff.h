#pragma once

// How the outbox goes out: batch size and the back-off between failed sends.

#include <QtGlobal>

namespace kelu::sync
{

// At most this many mutations per request, so a long offline period drains in few requests.
inline constexpr int kFlushBatchSize = 200;
inline constexpr qint64 kBackoffBaseMs = 2000;
inline constexpr qint64 kBackoffCapMs = 300000;

// The wait before retry number `attempt` (0 for the first): base × 2^attempt, capped, with
// ±20 % jitter from `random` (uniform in [0, 1)) so that many clients coming back at once do
// not retry in step; never more than the cap.
qint64 backoffDelayMs(int attempt, double random);

} // namespace kelu::sync
