#pragma once

#include "sync/wire/Backend.h"
#include "sync/domain/Records.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace kelu::sync
{

class SyncSession;

// Reads what changed on the backend into a sync session: one pass over the six pulled tables
// in pages of 1000 from a cursor (minus an overlap of 1000, so changes committed late with a
// lower sequence number are not missed), then the visible-id check that forgets rows the user
// no longer sees and notices rows a pass could not reach; then, if it found such rows and the
// pass began from a stored cursor, a second pass from the beginning. Every step after an
// await asks `stillCurrent` and stops quietly when the session was replaced.
class Pull
{
public:
    static constexpr int kPageSize = 1000;
    static constexpr qint64 kOverlap = 1000;

    using Cursor = std::optional<qint64>;

    // The change read of one page: the table's pulled fields and server_seq, rows after
    // `start` in sequence order, at most one page.
    static Query changeRead(Table table, qint64 start);

    Pull(BackendClient& client, std::shared_ptr<SyncSession> session, std::function<bool()> stillCurrent);

    // The new cursor, or the failure (rows received before it stay merged).
    QCoro::Task<Result<Cursor>> run(Cursor cursor);

    // One pass from `cursor` (null: everything); the highest server_seq seen, or the cursor.
    QCoro::Task<Result<Cursor>> pass(Cursor cursor);
    // Forgets rows that are neither visible nor pending; answers whether a visible id was
    // unknown to the store.
    QCoro::Task<Result<bool>> checkVisibleIds();

private:
    BackendClient& m_client;
    std::shared_ptr<SyncSession> m_session;
    std::function<bool()> m_stillCurrent;
};

} // namespace kelu::sync
