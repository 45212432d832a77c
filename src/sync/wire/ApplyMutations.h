#pragma once

// The wire of `apply_mutations`: one request carries a batch of mutations, the reply names
// each mutation it decided by its client id.

#include "sync/wire/Backend.h"
#include "sync/domain/Mutation.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace kelu::sync
{

enum class MutationStatus { Applied, Duplicate, Rejected };

// The code of a mutation refused because a stamp of it lies too far ahead of the backend's
// clock (kHlcMaxAheadMs). It applies once stamped afresh.
inline constexpr QLatin1StringView kStampAheadCode{"KL001"};

// The backend's decision on one mutation of a batch.
struct MutationResult {
    QString clientId;
    MutationStatus status = MutationStatus::Applied;
    QString code;    // why it was rejected (e.g. a database error code), may be empty
    QString message; // for programmers, may be empty
};

// POST /rest/v1/rpc/apply_mutations with body {"batch": [...]}. The procedure takes the
// batch under its own name, not with the `p_` prefix of the other procedures.
BackendRequest applyMutationsRequest(const QList<Mutation>& batch);

// A list whose every element has a text `client_id` and a known `status`; anything else
// fails the whole reply (502).
BackendSchema<QList<MutationResult>> mutationResultsSchema();

// Sends the batch with the user's access token (401 unsent without one).
QCoro::Task<Result<QList<MutationResult>>> sendBatch(BackendClient& client, QList<Mutation> batch);

} // namespace kelu::sync
