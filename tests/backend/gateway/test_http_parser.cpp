/*
 * Feeds raw bytes to HttpRequestParser and checks the events that come out. Bytes go in through
 * append(), and next() is then called to get a finished request, an error with its HTTP status, a
 * notice for Expect: 100-continue, or word that more bytes are needed. The parser keeps its state
 * between calls, so the tests can cut the input at chosen places, and most of them use a new
 * parser for each case. The static peekHead works on a caller's buffer instead and leaves the
 * bytes where they are.
 */
#include "http/HttpRequestParser.h"

#include "backend/gateway/GatewayPrinters.h"

#include <gtest/gtest.h>

using namespace kelu::backend;
using Kind = HttpParseEvent::Kind;

namespace
{

// Small limits keep the oversized cases readable.
HttpLimits smallLimits()
{
    HttpLimits limits;
    limits.maxHeaderBytes = 256;
    limits.maxBodyBytes = 64;
    return limits;
}

// Returns the first event only, which suits input holding one whole request. Tests that pipeline
// requests or deliver the body in pieces drive a parser themselves.
HttpParseEvent parseAll(const QByteArray& bytes)
{
    HttpRequestParser parser(smallLimits());
    parser.append(bytes);
    return parser.next();
}

struct Refused {
    const char* name;
    QByteArray bytes;
    int status;
};

} // namespace

TEST(HttpRequestParser, RefusesMalformedOrOversizedRequestsWithTheirStatus)
{
    const QByteArray host = "Host: a\r\n";
    // Entries differ from a valid request in one respect where possible, so the status can be
    // traced to it. An unknown protocol name is malformed and gives 400, while a well-formed but
    // unsupported version gives 505. A chunked body gives 411 because the parser wants a
    // Content-Length. A length of 65 is one above the limit of 64. The padding of 300 bytes
    // exceeds the 256 allowed for the head even without its end, so the parser must report an
    // error there and not keep asking for more.
    const Refused cases[] = {
        {"no version (HTTP/0.9 style)", "GET /\r\n\r\n", 400},
        {"two spaces in the request line", "GET  / HTTP/1.1\r\n" + host + "\r\n", 400},
        {"method not a token", "G(T / HTTP/1.1\r\n" + host + "\r\n", 400},
        {"unknown protocol", "GET / HTTQ/1.1\r\n" + host + "\r\n", 400},
        {"unsupported version", "GET / HTTP/2.0\r\n" + host + "\r\n", 505},
        {"absolute target", "GET http://a/ HTTP/1.1\r\n" + host + "\r\n", 400},
        {"control byte in target", "GET /a\x01z HTTP/1.1\r\n" + host + "\r\n", 400},
        {"broken escape in path", "GET /a%zz HTTP/1.1\r\n" + host + "\r\n", 400},
        {"truncated escape in query", "GET /a?x=%4 HTTP/1.1\r\n" + host + "\r\n", 400},
        {"NUL escaped in path", "GET /a%00b HTTP/1.1\r\n" + host + "\r\n", 400},
        {"header without colon", "GET / HTTP/1.1\r\n" + host + "Broken\r\n\r\n", 400},
        {"space before colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400},
        {"folded header line", "GET / HTTP/1.1\r\n" + host + "X-A: b\r\n  c\r\n\r\n", 400},
        {"control byte in a value", "GET / HTTP/1.1\r\n" + host + "X-A: b\x01\r\n\r\n", 400},
        {"bare CR inside a line", "GET / HTTP/1.1\r\n" + host + "X-A: b\rc\r\n\r\n", 400},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", 400},
        {"length not a number", "POST / HTTP/1.1\r\n" + host + "Content-Length: 1x\r\n\r\n", 400},
        {"negative length", "POST / HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n", 400},
        {"conflicting lengths",
         "POST / HTTP/1.1\r\n" + host + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"chunked body", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
        {"body over the limit, refused before it arrives",
         "POST / HTTP/1.1\r\n" + host + "Content-Length: 65\r\n\r\n", 413},
        {"head over the limit, still unterminated",
         "GET / HTTP/1.1\r\n" + host + "X-Pad: " + QByteArray(300, 'a'), 431},
        {"head over the limit, complete",
         "GET / HTTP/1.1\r\n" + host + "X-Pad: " + QByteArray(300, 'a') + "\r\n\r\n", 431},
    };
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.name);
        // An error is final for a parser, so reusing one would make each later case pass on the
        // first case's failure.
        HttpRequestParser parser(smallLimits());
        parser.append(refused.bytes);
        const HttpParseEvent event = parser.next();
        EXPECT_EQ(event.kind, Kind::Error);
        EXPECT_EQ(event.status, refused.status);
        // The connection is beyond repair: what follows is not read as a new request.
        parser.append("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
        EXPECT_EQ(parser.next().kind, Kind::Error);
    }
}

TEST(HttpRequestParser, NarrowsTheBodyLimitPerRequestFromItsHead)
{
    // Forms may send 8 bytes, /data the parser's whole 64 but never more.
    const HttpBodyLimit bodyLimit = [](const HttpRequest& head) -> qint64 {
        return head.path == u"/data" ? 1000 : 8;
    };
    struct Case {
        const char* path;
        int length;
        bool accepted;
    };
    // Each path is tried exactly at its limit and one byte above it.
    const Case cases[] = {{"/form", 8, true}, {"/form", 9, false}, {"/data", 64, true}, {"/data", 65, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.length));
        HttpRequestParser parser(smallLimits(), bodyLimit);
        // Only the head: a refusal must not wait for the body.
        parser.append("POST " + QByteArray(c.path) +
                      " HTTP/1.1\r\nHost: a\r\nContent-Length: " + QByteArray::number(c.length) + "\r\n\r\n");
        if (c.accepted) {
            // Asking for more shows that the head passed the limit check. The body appended next
            // has exactly the announced length, so the request is then complete.
            EXPECT_EQ(parser.next().kind, Kind::NeedMore);
            parser.append(QByteArray(c.length, 'x'));
            EXPECT_EQ(parser.next().kind, Kind::Request);
        } else {
            const HttpParseEvent event = parser.next();
            EXPECT_EQ(event.kind, Kind::Error);
            EXPECT_EQ(event.status, 413);
        }
    }
}

TEST(HttpRequestParser, DecodesTargetQueryHeadersAndBody)
{
    // Path and query follow different rules: %20 becomes a space in the path, while in the query
    // %2B becomes a plus sign and a bare plus becomes a space, so 1%2B2 reads as 1+2 and a+b as "a
    // b".
    const HttpParseEvent event =
        parseAll("POST /rest/v1/a%20b?select=id,name&x=1%2B2&x=a+b&empty=&flag HTTP/1.1\r\n"
                 "Host: example\r\n"
                 "X-Mixed-Case:   padded value \t\r\n"
                 "Content-Length: 5\r\n"
                 "\r\n"
                 "hello");
    ASSERT_EQ(event.kind, Kind::Request);
    const HttpRequest& request = event.request;
    EXPECT_EQ(request.method, "POST");
    // The target stays as it was sent, escapes included, next to the decoded path and query.
    EXPECT_EQ(request.target, "/rest/v1/a%20b?select=id,name&x=1%2B2&x=a+b&empty=&flag");
    EXPECT_EQ(request.path, QStringLiteral("/rest/v1/a b"));
    // The list keeps the order of the parameters and both values of x. A name without an equals
    // sign, like flag, gets an empty value, just as empty= does.
    const QList<std::pair<QString, QString>> expectedQuery = {
        {"select", "id,name"}, {"x", "1+2"}, {"x", "a b"}, {"empty", ""}, {"flag", ""},
    };
    EXPECT_EQ(request.query, expectedQuery);
    EXPECT_EQ(request.queryValue("x"), QStringLiteral("1+2")); // the first of repeated keys
    // The header is found under its lower-case name, and the spaces and the tab around its value
    // are gone.
    EXPECT_EQ(request.header("x-mixed-case"), "padded value");
    EXPECT_EQ(request.body, "hello");
}

TEST(HttpRequestParser, GivesTheSameRequestsWhateverTheBytesArriveIn)
{
    // Two requests back to back. The first is preceded by an empty line that has to be skipped,
    // and the second ends its lines with LF alone, so the parser must accept both line endings
    // within one connection.
    const QByteArray stream = "\r\nPOST /one?a=1 HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc"
                              "GET /two HTTP/1.1\nHost: a\n\n";
    // Runs through both ends, so one of the two parts is empty at the first and the last split.
    // Appending nothing must neither produce a request nor disturb the state.
    for (qsizetype split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE(split);
        HttpRequestParser parser(smallLimits());
        QList<HttpRequest> requests;
        for (const QByteArray& part : {stream.first(split), stream.sliced(split)}) {
            parser.append(part);
            // A single append can complete two requests, so next() is called until it returns
            // something other than a request. Calling it just once would leave the second one
            // waiting in the parser.
            for (HttpParseEvent event = parser.next(); event.kind == Kind::Request; event = parser.next())
                requests.append(event.request);
        }
        ASSERT_EQ(requests.size(), 2);
        EXPECT_EQ(requests[0].path, QStringLiteral("/one"));
        EXPECT_EQ(requests[0].body, "abc");
        EXPECT_EQ(requests[1].path, QStringLiteral("/two"));
        // With both requests taken and no bytes left over, the parser stands between requests
        // rather than inside one.
        EXPECT_TRUE(parser.atRequestBoundary());
    }
    // One byte at a time: every line end is cut somewhere.
    HttpRequestParser parser(smallLimits());
    QList<QByteArray> paths;
    for (char c : stream) {
        // The view points at the loop variable, so the parser has to take over the byte before
        // append() returns; the next round overwrites it.
        parser.append(QByteArrayView(&c, 1));
        for (HttpParseEvent event = parser.next(); event.kind == Kind::Request; event = parser.next())
            paths.append(event.request.path.toUtf8());
    }
    EXPECT_EQ(paths, (QList<QByteArray>{"/one", "/two"}));
}

// A client may send its head one byte per packet; the search for the head's end must not
// start from the beginning again on each, or a 16 KiB head costs 16 K times 16 KiB of work.
TEST(HttpRequestParser, SearchesATrickledHeadOnce)
{
    HttpLimits limits;
    limits.maxHeaderBytes = 16 * 1024;
    QByteArray head = "\r\nGET /ws HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\n";
    // A filler line is 10 + 60 + 2 = 72 bytes. Starting at 49 bytes, 226 lines bring the head to
    // 16321, and the closing line end to 16323, just below the limit of 16384.
    while (head.size() < limits.maxHeaderBytes - 100)
        head += "X-Filler: " + QByteArray(60, 'f') + "\r\n";
    head += "\r\n";

    // Carries the search position from one call to the next. It belongs to one growing buffer and
    // must be kept for as long as that buffer is being filled.
    HttpHeadFinder finder;
    QByteArray arrived;
    HttpRequestParser::Peek peek;
    for (char c : head) {
        arrived.append(c);
        peek = HttpRequestParser::peekHead(arrived, limits, finder);
        // The head must count as complete at its last byte and not before. In particular, the line
        // end at the very start must not be taken for the empty line that closes a head.
        ASSERT_EQ(peek.complete, arrived.size() == head.size()) << arrived.size();
    }
    ASSERT_TRUE(peek.request);
    EXPECT_EQ(peek.request->header("upgrade"), "websocket");
    // With 16323 bytes the bound is 48969 examined bytes, which leaves room for looking at a byte
    // more than once. Searching from the start on each arrival would come to about 133 million.
    EXPECT_LE(finder.examined(), 3 * head.size());
}

TEST(HttpRequestParser, KeepsTheConnectionOpenByVersionAndConnectionHeader)
{
    struct Case {
        const char* version;
        const char* connection;
        bool keepAlive;
    };
    // Without a Connection header the version decides: 1.1 stays open, 1.0 closes. The header
    // overrides this in either direction, its names are matched regardless of case, and close wins
    // when both are listed.
    const Case cases[] = {
        {"HTTP/1.1", nullptr, true},
        {"HTTP/1.1", "close", false},
        {"HTTP/1.1", "Keep-Alive, Close", false},
        {"HTTP/1.0", nullptr, false},
        {"HTTP/1.0", "keep-alive", true},
    };
    for (const Case& c : cases) {
        // A null connection means that no such header is sent. It is replaced by a dash here
        // because a std::string must not be built from a null pointer.
        SCOPED_TRACE(std::string(c.version) + " " + (c.connection ? c.connection : "-"));
        QByteArray bytes = "GET / " + QByteArray(c.version) + "\r\nHost: a\r\n";
        if (c.connection)
            bytes += "Connection: " + QByteArray(c.connection) + "\r\n";
        const HttpParseEvent event = parseAll(bytes + "\r\n");
        ASSERT_EQ(event.kind, Kind::Request);
        EXPECT_EQ(event.keepAlive, c.keepAlive);
    }
}

TEST(HttpRequestParser, AnnouncesExpectContinueOnceBeforeTheBody)
{
    HttpRequestParser parser(smallLimits());
    parser.append("PUT /x HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    EXPECT_EQ(parser.next().kind, Kind::ExpectContinue);
    // The notice is not repeated: the second call, with no new bytes, just asks for the body.
    // Otherwise a server that answers each notice would send 100 Continue again and again.
    EXPECT_EQ(parser.next().kind, Kind::NeedMore);
    parser.append("da");
    // Two of the four announced bytes have arrived, so the request is held back until the rest is
    // there.
    EXPECT_EQ(parser.next().kind, Kind::NeedMore);
    parser.append("ta");
    const HttpParseEvent event = parser.next();
    ASSERT_EQ(event.kind, Kind::Request);
    EXPECT_EQ(event.request.body, "data");
}

TEST(HttpRequestParser, PeeksAtAHeadWithoutTakingIt)
{
    const HttpLimits limits = smallLimits();
    const QByteArray head = "GET /ws?apikey=k HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\n\r\n";
    // The first 20 bytes end in the middle of HTTP/1.1, so neither a line nor the head is
    // finished.
    const HttpRequestParser::Peek partial = HttpRequestParser::peekHead(head.first(20), limits);
    EXPECT_FALSE(partial.complete);
    // Bytes after the head, such as early WebSocket frames, must not affect the result.
    const HttpRequestParser::Peek whole = HttpRequestParser::peekHead(head + "frame bytes", limits);
    ASSERT_TRUE(whole.complete);
    ASSERT_TRUE(whole.request);
    EXPECT_EQ(whole.request->path, QStringLiteral("/ws"));
    EXPECT_EQ(whole.request->header("upgrade"), "websocket");
    const HttpRequestParser::Peek broken = HttpRequestParser::peekHead("GET / HTTP/9\r\n\r\n", limits);
    // A finished head that cannot be parsed is reported as complete but without a request. A
    // caller has to test both fields: incomplete means wait for more bytes, while complete without
    // a request means that waiting will not help.
    EXPECT_TRUE(broken.complete);
    EXPECT_FALSE(broken.request);
}
