/*
 * Looks up the handler registered for a path and wraps its reply as JSON. Refusals come in a fixed
 * order: unknown name 404, method other than POST 405, no claims 401, body that is not a JSON
 * object 400. A handler therefore starts only with claims and an object in hand.
 */
#include "functions/FunctionRouter.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kelu::backend
{

namespace
{
const QString kPrefix = QStringLiteral("/functions/v1/");
} // namespace

bool FunctionRouter::handles(const QString& path)
{
    // The bare path is claimed too and ends as a 404 in handle(), while "/functions/v1x" is not.
    return path == QLatin1String("/functions/v1") || path.startsWith(kPrefix);
}

void FunctionRouter::add(const QString& name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
}

QCoro::Task<HttpResponse> FunctionRouter::handle(HttpRequest request, Caller caller)
{
    // The rest of the path must equal a registered name: "/functions/v1/invite-accept/" yields
    // "invite-accept/" and is not found.
    const QString name = request.path.startsWith(kPrefix) ? request.path.mid(kPrefix.size()) : QString();
    const auto found = m_handlers.constFind(name);
    if (found == m_handlers.cend())
        co_return HttpResponse::functionError(404, QStringLiteral("not_found"));
    if (request.method != "POST") {
        HttpResponse refused = HttpResponse::functionError(405, QStringLiteral("method_not_allowed"));
        refused.setHeader("Allow", "POST");
        co_return refused;
    }
    if (!caller.claims)
        co_return HttpResponse::functionError(401, QStringLiteral("not_signed_in"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        co_return HttpResponse::functionError(400, QStringLiteral("invalid_request"));

    auto task = (*found)(FunctionCall{std::move(caller), document.object()});
    const FunctionReply reply = co_await std::move(task);
    co_return HttpResponse::json(reply.status, QJsonDocument(reply.body));
}

} // namespace kelu::backend
