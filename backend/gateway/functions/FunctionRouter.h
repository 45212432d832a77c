#pragma once

#include "db/PgPool.h"
#include "http/HttpMessage.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace kelu::backend
{

// One call of an edge function: the signed-in caller (claims checked and session live) and
// the request's JSON object.
struct FunctionCall {
    Caller caller;
    QJsonObject body;
};

// A function's answer: a status and a JSON object; a failure is {"error": code}.
struct FunctionReply {
    int status = 200;
    QJsonObject body;

    static FunctionReply ok(QJsonObject body) { return {200, std::move(body)}; }
    static FunctionReply error(int status, const QString& code)
    {
        return {status, QJsonObject{{QStringLiteral("error"), code}}};
    }
};

// The edge functions under /functions/v1/<name>: POST only, a JSON object in, a JSON object
// out. The gateway checks the key, the token and its session before a call reaches here.
class FunctionRouter
{
public:
    using Handler = std::function<QCoro::Task<FunctionReply>(FunctionCall)>;

    static bool handles(const QString& path);

    void add(const QString& name, Handler handler);
    QCoro::Task<HttpResponse> handle(HttpRequest request, Caller caller);

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace kelu::backend
