// The table and procedure API's routing and its translation into SQL
// (backend/gateway/rest/RestQuery).
//
// The input is a request target ("/rest/v1/tasks?select=id&…") up to the first line break,
// and after it a procedure call's body. The target is read by the gateway's own request
// parser, so the path and query arrive decoded as in a running gateway; the whole input is
// also routed as one raw path. Rules checked:
// - a routed name is not empty and holds no '/';
// - the statement's text holds no value of the request: no quotes but the fixed '[]', no
//   statement separator or comment, printable ASCII only;
// - its placeholders $1…$n are exactly the bound parameters, each one used.

#include "FuzzCheck.h"

#include "http/HttpRequestParser.h"
#include "rest/RestQuery.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

using namespace kelu::backend;

namespace
{

void checkRoute(const std::optional<RestTarget>& target, const QString& path)
{
    if (!target)
        return;
    KELU_FUZZ_CHECK(!target->name.isEmpty() && !target->name.contains(u'/'), path);
    KELU_FUZZ_CHECK(path.startsWith(u"/rest/v1/"), path);
}

void checkStatement(const RestTranslation& translation)
{
    const auto* statement = std::get_if<RestStatement>(&translation);
    if (!statement) {
        const RestRefusal& refusal = std::get<RestRefusal>(translation);
        KELU_FUZZ_CHECK(refusal.status >= 400 && refusal.status < 500, refusal.message);
        return;
    }
    QByteArray text = statement->sql;
    const QString shown = QString::fromUtf8(text);
    text.replace("'[]'::json", "");
    KELU_FUZZ_CHECK(!text.contains('\'') && !text.contains(';') && !text.contains("--") && !text.contains("/*"),
                    shown);
    QSet<int> used;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        KELU_FUZZ_CHECK(c >= 0x20 && c < 0x7f, shown);
        if (c != '$')
            continue;
        qsizetype end = i + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        const int number = text.mid(i + 1, end - i - 1).toInt();
        KELU_FUZZ_CHECK(number >= 1 && number <= statement->params.size(), shown);
        used.insert(number);
        i = end - 1;
    }
    KELU_FUZZ_CHECK(used.size() == statement->params.size(), shown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = kelu::fuzz::bytes(data, size);

    // Any path at all, as the router may be handed it.
    const QString rawPath = QString::fromUtf8(input);
    checkRoute(restTargetOf(rawPath), rawPath);

    const qsizetype newline = input.indexOf('\n');
    const QByteArray target = newline < 0 ? input : input.first(newline);
    const QByteArray body = newline < 0 ? QByteArray() : input.sliced(newline + 1);
    const HttpRequestParser::Peek peek =
        HttpRequestParser::peekHead("GET " + target + " HTTP/1.1\r\nHost: fuzz\r\n\r\n", HttpLimits{});
    if (!peek.request)
        return 0;
    const HttpRequest& request = *peek.request;
    const std::optional<RestTarget> routed = restTargetOf(request.path);
    checkRoute(routed, request.path);
    if (!routed)
        return 0;

    if (!routed->procedure) {
        checkStatement(translateTableRead(RestSchema::standard(), routed->name, request.query));
        return 0;
    }
    // As the handler reads a procedure's arguments: a blank body is no arguments.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.trimmed().isEmpty() ? "{}" : body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return 0;
    checkStatement(translateProcedureCall(RestSchema::standard(), routed->name, document.object()));
    return 0;
}
