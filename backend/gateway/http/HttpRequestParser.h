#pragma once

#include "http/HttpLimits.h"
#include "http/HttpMessage.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kelu::backend
{

// What the parser found in the bytes received so far.
struct HttpParseEvent {
    enum class Kind {
        NeedMore,       // no complete request yet
        ExpectContinue, // the head asked for "100 Continue" before it sends the body
        Request,        // one complete request, taken off the buffer
        Error,          // the connection must be answered with `status` and closed
    };
    Kind kind = Kind::NeedMore;
    HttpRequest request;
    bool keepAlive = false;
    int status = 0;
};

// Finds where a request head ends in bytes that only grow at their end (a connection's
// buffer, as it arrives), looking at each byte once however the bytes are cut: a head
// trickled in one byte at a time costs no more than one sent whole.
class HttpHeadFinder
{
public:
    struct Bounds {
        qsizetype start = 0; // past any line breaks before the request line
        qsizetype end = -1;  // just past the blank line; -1 while the head goes on
    };
    // `bytes` must begin with the bytes of the previous call.
    Bounds find(QByteArrayView bytes);
    // The bytes the head was searched in are gone: the next head starts afresh.
    void reset();
    // Bytes looked at since the last reset.
    qsizetype examined() const { return m_examined; }

private:
    qsizetype m_start = 0;
    qsizetype m_searched = 0;
    qsizetype m_examined = 0;
};

// Incremental HTTP/1.0 and 1.1 request parser for one connection. Bytes go in as they
// arrive; next() hands out complete requests in order, so pipelined requests come out one
// by one. A body larger than the limit is refused as soon as the head has been read, before
// any of the body is buffered; `bodyLimit`, when given, sets each request's own limit from
// its head. After an error the parser stays failed.
class HttpRequestParser
{
public:
    explicit HttpRequestParser(HttpLimits limits = {}, HttpBodyLimit bodyLimit = {});

    void append(QByteArrayView data);
    HttpParseEvent next();
    // True while no part of a request is buffered: the connection is between requests.
    bool atRequestBoundary() const;

    // How far the request being received has come, as of the last next().
    enum class Stage {
        Between, // nothing of a request is buffered
        Head,    // part of a head
        Body,    // a whole head, part of its body
    };
    Stage stage() const;
    // The length the request being received announced for its body (Stage::Body).
    qint64 bodyLength() const;

    // Looks at the head at the start of `bytes` without taking anything: WebSocket upgrades
    // are recognised this way and handed on with the socket untouched.
    struct Peek {
        bool complete = false;              // the head has ended (or can never be valid)
        std::optional<HttpRequest> request; // a complete, well-formed head
    };
    static Peek peekHead(QByteArrayView bytes, const HttpLimits& limits);
    // The same for bytes that grow between calls: `finder` remembers how far it searched.
    static Peek peekHead(QByteArrayView bytes, const HttpLimits& limits, HttpHeadFinder& finder);

private:
    struct Head {
        HttpRequest request;
        qint64 contentLength = 0;
        bool keepAlive = false;
        bool expectContinue = false;
    };
    struct HeadResult {
        std::optional<Head> head;
        qint64 consumed = 0; // bytes of the head including the blank line
        int errorStatus = 0; // 0 with no head: incomplete
        bool onlyLineBreaks = false; // nothing of a request has begun
    };
    static HeadResult parseHead(QByteArrayView bytes, const HttpLimits& limits, const HttpBodyLimit& bodyLimit,
                                HttpHeadFinder& finder);

    HttpLimits m_limits;
    HttpBodyLimit m_bodyLimit;
    QByteArray m_buffer;
    HttpHeadFinder m_finder; // over m_buffer while a head arrives
    std::optional<Head> m_head; // head read, body still arriving
    bool m_continueAnnounced = false;
    int m_failedStatus = 0;
};

} // namespace kelu::backend
