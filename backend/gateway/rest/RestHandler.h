#pragma once

#include "db/PgPool.h"
#include "http/HttpMessage.h"
#include "rest/RestSchema.h"

#include <QCoroTask>

namespace kelu::backend
{

// The table and procedure API under /rest/v1/: GET /rest/v1/<table>?… reads, POST
// /rest/v1/rpc/<name> calls a procedure. Everything runs as the caller, in one transaction,
// so the database's row-level security decides what is seen and changed.
class RestHandler
{
public:
    RestHandler(PgPool& db, const RestSchema& schema = RestSchema::standard());

    QCoro::Task<HttpResponse> handle(HttpRequest request, Caller caller);

    // How a database failure is answered: the status and the table API's error body.
    static HttpResponse errorResponse(const PgError& error, bool anonymous);

private:
    PgPool& m_db;
    const RestSchema& m_schema;
};

} // namespace kelu::backend
