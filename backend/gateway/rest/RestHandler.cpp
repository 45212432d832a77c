/*
 * Turns one HTTP request into one SQL statement, runs it as the caller and answers with the JSON
 * text the database returns. The path selects a table read or a procedure call, and the
 * translation yields either a statement or a refusal; a refusal is answered before the pool is
 * used. A database error thrown while the statement runs is mapped from its SQLSTATE to an HTTP
 * status and the table API's error body.
 */
#include "rest/RestHandler.h"

#include "rest/RestQuery.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>

#include <optional>

Q_LOGGING_CATEGORY(lcRest, "kelu.backend.rest", QtInfoMsg)

namespace kelu::backend
{

namespace
{

HttpResponse refusalResponse(const RestRefusal& refusal)
{
    return HttpResponse::restError(refusal.status, refusal.code, refusal.message);
}

// The lost connection is tested first because it outranks whatever SQLSTATE came with it. Class 22
// is matched by prefix, so 22P02 (unreadable value) gives 400, while a state not listed ends as
// 500.
int statusFor(const PgError& error, bool anonymous)
{
    if (error.connectionLost())
        return 503;
    const QByteArray& state = error.sqlState();
    if (state == "42501")
        return anonymous ? 401 : 403; // as a hosted PostgREST: no credentials vs. not allowed
    if (state == "42P01" || state == "42883")
        return 404;
    if (state == "57014")
        return 504; // statement timeout
    if (state.startsWith("22") || state == "23514" || state == "P0001")
        return 400; // the request's data was wrong (bad value, failed check, raised by a function)
    if (state == "23505" || state == "23503")
        return 409;
    return 500;
}

} // namespace

RestHandler::RestHandler(PgPool& db, const RestSchema& schema) : m_db(db), m_schema(schema) {}

HttpResponse RestHandler::errorResponse(const PgError& error, bool anonymous)
{
    const int status = statusFor(error, anonymous);
    if (status >= 500)
        qCWarning(lcRest).noquote() << "database error" << error.sqlState() << error.message();
    // A lost connection may carry no SQLSTATE; PGRST000 then fills the code. One that has a state
    // keeps it, still with status 503.
    const QString code = error.connectionLost() && error.sqlState().isEmpty()
                             ? QStringLiteral("PGRST000")
                             : QString::fromLatin1(error.sqlState());
    return HttpResponse::restError(status, code, error.message());
}

QCoro::Task<HttpResponse> RestHandler::handle(HttpRequest request, Caller caller)
{
    // Read before caller is moved into runAs below; the catch block still needs it.
    const bool anonymous = !caller.claims.has_value();
    const std::optional<RestTarget> target = restTargetOf(request.path);
    if (!target)
        co_return HttpResponse::restError(404, QStringLiteral("PGRST125"),
                                          QStringLiteral("Invalid path specified in request URL"));
    RestTranslation translation;
    if (target->procedure) {
        if (request.method != "POST")
            co_return HttpResponse::restError(
                405, QStringLiteral("PGRST117"),
                QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));
        QJsonParseError parseError;
        // A blank body counts as no arguments, so a procedure without parameters can be called
        // without sending {}.
        const QByteArray body = request.body.trimmed().isEmpty() ? QByteArray("{}") : request.body;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            co_return HttpResponse::restError(400, QStringLiteral("PGRST102"),
                                              QStringLiteral("The request body must be a JSON object"));
        translation = translateProcedureCall(m_schema, target->name, document.object());
    } else {
        if (request.method != "GET")
            co_return HttpResponse::restError(
                405, QStringLiteral("PGRST117"),
                QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));
        translation = translateTableRead(m_schema, target->name, request.query);
    }
    if (const auto* refusal = std::get_if<RestRefusal>(&translation))
        co_return refusalResponse(*refusal);

    RestStatement statement = std::get<RestStatement>(std::move(translation));
    try {
        auto task =
            m_db.runAs(std::move(caller), [statement = std::move(statement)](PgConnection& connection) {
                const PgResult result = connection.exec(statement.sql, statement.params);
                // The statement's JSON is its first cell; no row, or an SQL null there, becomes
                // the JSON literal null.
                return result.rows() > 0 && !result.isNull(0, 0) ? result.value(0, 0) : QByteArray("null");
            });
        const QByteArray json = co_await task;
        co_return HttpResponse::json(200, json);
    } catch (const PgError& error) {
        co_return errorResponse(error, anonymous);
    }
}

} // namespace kelu::backend
