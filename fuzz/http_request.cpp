// The gateway's HTTP/1.1 request parser (backend/gateway/http/HttpRequestParser).
//
// The first byte chooses how the rest arrives: in pieces of 1 to 63 bytes, or all at once
// (0 and 64). Rules checked:
// - pieces do not change the requests: the same requests and the same error come out as
//   when the whole input arrives at once;
// - a request never holds more body than it announced, nor more bytes than were sent;
// - what it holds is clean: a target starting with '/', lower-case token header names,
//   no control characters in header values, no NUL in the decoded path;
// - peekHead (which the server uses to recognise WebSocket upgrades) reads the first head
//   just like the parser does.

#include "FuzzCheck.h"

#include "http/HttpRequestParser.h"

#include <QList>

using namespace kelu::backend;

namespace
{

HttpLimits smallLimits()
{
    HttpLimits limits;
    limits.maxHeaderBytes = 512;
    limits.maxBodyBytes = 1024;
    return limits;
}

// As the gateway does: writes under /rest/v1/ may carry the large bodies.
qint64 bodyLimit(const HttpRequest& head)
{
    const bool write = head.method == "POST" || head.method == "PUT" || head.method == "PATCH";
    return write && head.path.startsWith(u"/rest/v1/") ? 1024 : 256;
}

struct Outcome {
    QList<HttpRequest> requests;
    QList<bool> keepAlive;
    int errorStatus = 0;
};

void drain(HttpRequestParser& parser, Outcome& outcome)
{
    while (outcome.errorStatus == 0) {
        HttpParseEvent event = parser.next();
        switch (event.kind) {
        case HttpParseEvent::Kind::NeedMore:
            return;
        case HttpParseEvent::Kind::ExpectContinue:
            break; // when it comes depends on the pieces; the parser goes on waiting
        case HttpParseEvent::Kind::Request:
            outcome.requests.append(std::move(event.request));
            outcome.keepAlive.append(event.keepAlive);
            break;
        case HttpParseEvent::Kind::Error:
            KELU_FUZZ_CHECK(event.status >= 400 && event.status <= 505, QString::number(event.status));
            outcome.errorStatus = event.status;
            return;
        }
    }
}

Outcome parse(QByteArrayView input, qsizetype piece)
{
    HttpRequestParser parser(smallLimits(), bodyLimit);
    Outcome outcome;
    for (qsizetype at = 0; at < input.size() && outcome.errorStatus == 0; at += piece) {
        parser.append(input.sliced(at, std::min(piece, input.size() - at)));
        drain(parser, outcome);
    }
    return outcome;
}

bool sameRequest(const HttpRequest& a, const HttpRequest& b)
{
    return a.method == b.method && a.target == b.target && a.path == b.path && a.query == b.query &&
           a.headers == b.headers && a.body == b.body;
}

void checkClean(const HttpRequest& request, qsizetype inputSize)
{
    KELU_FUZZ_CHECK(request.target.startsWith('/'), QString::fromLatin1(request.target));
    KELU_FUZZ_CHECK(!request.path.contains(QChar(0)), request.path);
    KELU_FUZZ_CHECK(request.body.size() <= inputSize, QString::number(request.body.size()));
    const QByteArray announced = request.header("content-length");
    KELU_FUZZ_CHECK(request.body.size() == (announced.isEmpty() ? 0 : announced.toLongLong()),
                    QString::fromLatin1(announced));
    for (const auto& [name, value] : request.headers) {
        KELU_FUZZ_CHECK(!name.isEmpty() && name == name.toLower(), QString::fromLatin1(name));
        for (char c : value) {
            const auto u = static_cast<unsigned char>(c);
            KELU_FUZZ_CHECK((u >= 0x20 || c == '\t') && u != 0x7f, QString::fromLatin1(value));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype pieceChoice = data[0] % 65;
    const QByteArray input = kelu::fuzz::bytes(data + 1, size - 1);

    const Outcome whole = parse(input, std::max<qsizetype>(input.size(), 1));
    const Outcome pieces = pieceChoice == 0 || pieceChoice == 64 ? whole : parse(input, pieceChoice);

    qsizetype bodies = 0;
    for (const HttpRequest& request : whole.requests) {
        checkClean(request, input.size());
        bodies += request.body.size();
    }
    KELU_FUZZ_CHECK(bodies <= input.size(), QString::number(bodies));

    KELU_FUZZ_CHECK(whole.requests.size() == pieces.requests.size(),
                    QStringLiteral("%1 requests at once, %2 in pieces of %3")
                        .arg(whole.requests.size())
                        .arg(pieces.requests.size())
                        .arg(pieceChoice));
    for (qsizetype i = 0; i < whole.requests.size(); ++i) {
        KELU_FUZZ_CHECK(sameRequest(whole.requests[i], pieces.requests[i]), QString::number(i));
        KELU_FUZZ_CHECK(whole.keepAlive[i] == pieces.keepAlive[i], QString::number(i));
    }
    KELU_FUZZ_CHECK(whole.errorStatus == pieces.errorStatus,
                    QStringLiteral("%1 at once, %2 in pieces").arg(whole.errorStatus).arg(pieces.errorStatus));

    const HttpRequestParser::Peek peek = HttpRequestParser::peekHead(input, smallLimits());
    if (!whole.requests.isEmpty()) {
        const HttpRequest& first = whole.requests.first();
        KELU_FUZZ_CHECK(peek.complete && peek.request, QString::fromLatin1(first.target));
        KELU_FUZZ_CHECK(peek.request->method == first.method && peek.request->target == first.target &&
                            peek.request->path == first.path && peek.request->headers == first.headers,
                        QString::fromLatin1(first.target));
    }
    return 0;
}
