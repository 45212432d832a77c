/*
 * Cuts a growing byte buffer into HTTP/1.x requests. append() adds received bytes, and next()
 * returns one event per call: it looks for the end of the head through HttpHeadFinder, has
 * parseHead() check it, keeps the result in m_head and waits for the announced body. The first
 * error is final for the parser. peekHead() runs the same head check on bytes it leaves in place.
 */
#include "http/HttpRequestParser.h"

#include <QList>

#include <algorithm>
#include <cctype>

namespace kelu::backend
{

namespace
{

// The characters HTTP allows in a token, used here for methods and header names.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Field values may hold visible characters, spaces, tabs and bytes above 0x7f; any other
// control character could smuggle a line break into a later consumer.
bool isFieldValue(QByteArrayView text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

// Strips spaces and tabs alone. QByteArray::trimmed() would also drop other control characters at
// the edges, before isFieldValue() could refuse them.
QByteArrayView trimmedWhitespace(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent-decoding that refuses broken escapes instead of passing them through, so a
// request cannot mean two things to two readers. `plusIsSpace` for query components.
std::optional<QByteArray> percentDecoded(QByteArrayView text, bool plusIsSpace)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must be there: `%41` becomes `A` (4 * 16 + 1 = 65), while `%4` at the
            // end is refused.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out.append(char(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.append(' ');
        } else {
            out.append(c);
        }
    }
    return out;
}

// Looks for one entry in a comma-separated header value, ignoring its case; `token` itself must be
// lower-case. `Keep-Alive, Upgrade` contains `upgrade`.
bool hasToken(QByteArrayView commaList, QByteArrayView token)
{
    for (QByteArrayView part : QByteArray(commaList.toByteArray()).split(',')) {
        if (trimmedWhitespace(part).toByteArray().toLower() == token)
            return true;
    }
    return false;
}

} // namespace

// Lines may end in CRLF or a bare LF; the head ends with an empty line.
HttpHeadFinder::Bounds HttpHeadFinder::find(QByteArrayView bytes)
{
    // Empty lines before a request line are tolerated, as clients may send a stray CRLF
    // after a body. m_start stops at the first other byte and stays there.
    while (m_start < bytes.size() && (bytes[m_start] == '\r' || bytes[m_start] == '\n')) {
        // m_examined adds up the bytes looked at over several calls, until reset().
        ++m_start;
        ++m_examined;
    }
    // The last two bytes searched may have been the start of a blank line cut off.
    for (qsizetype i = std::max(m_start, m_searched - 2); i < bytes.size(); ++i) {
        ++m_examined;
        if (bytes[i] != '\n')
            continue;
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            return {m_start, i + 2};
        // The end is one past the blank line. In `GET / HTTP/1.1` followed by two CRLFs, the
        // newline at index 15 is followed by CR and LF, which gives 18.
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n')
            return {m_start, i + 3};
    }
    // The next call resumes near here, so the caller must pass the same bytes with more at the
    // end. If the 18 bytes above arrive without the last one, 17 is stored, and the next search
    // starts at 15 and finds the end.
    m_searched = std::max(m_searched, bytes.size());
    return {m_start, -1};
}

// Needed whenever bytes are taken from the front of the buffer, since the stored positions would
// then point at the wrong place.
void HttpHeadFinder::reset()
{
    *this = {};
}

HttpRequestParser::HttpRequestParser(HttpLimits limits, HttpBodyLimit bodyLimit)
    : m_limits(limits), m_bodyLimit(std::move(bodyLimit))
{
}

// After an error further bytes are dropped, so a refused connection cannot grow the buffer.
void HttpRequestParser::append(QByteArrayView data)
{
    if (m_failedStatus == 0)
        m_buffer.append(data);
}

// Also true after an error, because next() empties the buffer then. Stray line breaks make it
// false until next() has removed them.
bool HttpRequestParser::atRequestBoundary() const
{
    return m_buffer.isEmpty() && !m_head;
}

// Body lasts from the moment next() has accepted a head until it hands out the whole request, even
// if the body bytes are already here.
HttpRequestParser::Stage HttpRequestParser::stage() const
{
    if (m_head)
        return Stage::Body;
    return m_buffer.isEmpty() || m_failedStatus != 0 ? Stage::Between : Stage::Head;
}

// The length announced in the head, not what has arrived; 0 while no head is waiting for its body.
qint64 HttpRequestParser::bodyLength() const
{
    return m_head ? m_head->contentLength : 0;
}

// Has three outcomes: `head` is set when the head is complete and accepted, `errorStatus` when it
// is refused, and neither when more bytes are needed.
HttpRequestParser::HeadResult HttpRequestParser::parseHead(QByteArrayView bytes, const HttpLimits& limits,
                                                           const HttpBodyLimit& bodyLimit, HttpHeadFinder& finder)
{
    HeadResult result;
    const HttpHeadFinder::Bounds bounds = finder.find(bytes);
    const qsizetype start = bounds.start;
    const qsizetype end = bounds.end < 0 ? -1 : bounds.end - start;
    result.onlyLineBreaks = start == bytes.size();
    if (end < 0) {
        // An unfinished head is measured too, otherwise a client could send header bytes without
        // end and no blank line.
        if (bytes.size() - start > limits.maxHeaderBytes)
            result.errorStatus = 431;
        return result;
    }
    if (end > limits.maxHeaderBytes) {
        result.errorStatus = 431;
        return result;
    }
    // Counted from the first byte given, skipped line breaks included: with 2 stray bytes before
    // an 18-byte head, `end` is 18 and `consumed` is 20.
    result.consumed = start + end;

    QList<QByteArrayView> lines;
    {
        QByteArrayView rest = bytes.sliced(start, end);
        while (!rest.isEmpty()) {
            // The head ends in a newline, so one is found in each round and `rest` shrinks to
            // nothing.
            const qsizetype newline = rest.indexOf('\n');
            QByteArrayView line = rest.first(newline);
            rest = rest.sliced(newline + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // A CR inside a line is refused, because another reader might take it for a line end.
            if (line.contains('\r')) {
                result.errorStatus = 400;
                return result;
            }
            lines.append(line);
        }
    }
    // The request line remains even so, as the head starts at a byte that is not a line break.
    lines.removeLast(); // the blank line

    Head head;
    HttpRequest& request = head.request;

    // Request line: method SP target SP version, nothing else.
    const QList<QByteArray> parts = lines.front().toByteArray().split(' ');
    // Splitting at single spaces makes a doubled space yield a fourth, empty part, which is
    // refused.
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty()) {
        result.errorStatus = 400;
        return result;
    }
    const QByteArray& version = parts[2];
    const bool http11 = version == "HTTP/1.1";
    if (!http11 && version != "HTTP/1.0") {
        const bool wellFormed = version.size() == 8 && version.startsWith("HTTP/") &&
                                std::isdigit(static_cast<unsigned char>(version[5])) && version[6] == '.' &&
                                std::isdigit(static_cast<unsigned char>(version[7]));
        // `HTTP/2.0` is a proper version that is not spoken here and gets 505; `HTTP/x` is
        // malformed and gets 400.
        result.errorStatus = wellFormed ? 505 : 400;
        return result;
    }
    request.method = parts[0];
    request.target = parts[1];
    // Spaces, control characters and bytes above 0x7e must arrive percent-encoded.
    for (char c : request.target) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) {
            result.errorStatus = 400;
            return result;
        }
    }
    // Just the path form is taken; a full URL or `*` as target is refused.
    if (!request.target.startsWith('/')) {
        result.errorStatus = 400;
        return result;
    }

    // The query is split off before decoding, so an escaped `%3F` stays part of the path.
    const qsizetype question = request.target.indexOf('?');
    const QByteArrayView rawPath =
        QByteArrayView(request.target).first(question < 0 ? request.target.size() : question);
    const std::optional<QByteArray> path = percentDecoded(rawPath, false);
    // `%00` passes the test on the raw target and shows up only after decoding; a zero byte could
    // cut the path short for a C-style reader.
    if (!path || path->contains('\0')) {
        result.errorStatus = 400;
        return result;
    }
    request.path = QString::fromUtf8(*path);
    if (question >= 0) {
        const QByteArray rawQuery = request.target.mid(question + 1);
        // Splitting also comes before decoding, so an escaped `&` or `=` stays inside its value.
        // `a=1&&b&c=x=y` gives a with 1, b with an empty value and c with `x=y`.
        for (const QByteArray& item : rawQuery.split('&')) {
            if (item.isEmpty())
                continue;
            const qsizetype equals = item.indexOf('=');
            const std::optional<QByteArray> key =
                percentDecoded(item.first(equals < 0 ? item.size() : equals), true);
            const std::optional<QByteArray> value =
                percentDecoded(equals < 0 ? QByteArrayView() : QByteArrayView(item).sliced(equals + 1), true);
            if (!key || !value) {
                result.errorStatus = 400;
                return result;
            }
            request.query.append({QString::fromUtf8(*key), QString::fromUtf8(*value)});
        }
    }

    std::optional<qint64> contentLength;
    bool hasHost = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A name must touch its colon; leading whitespace would be the obsolete line folding.
        if (colon <= 0 || !isToken(line.first(colon))) {
            result.errorStatus = 400;
            return result;
        }
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArrayView value = trimmedWhitespace(line.sliced(colon + 1));
        if (!isFieldValue(value)) {
            result.errorStatus = 400;
            return result;
        }
        if (name == "transfer-encoding") {
            // Only Content-Length framing is spoken here; refusing keeps the framing unambiguous.
            result.errorStatus = 411;
            return result;
        }
        if (name == "content-length") {
            // At most 15 digits cannot overflow a qint64, and the digit test refuses signs, which
            // toLongLong() would accept.
            bool ok = value.size() > 0 && value.size() <= 15;
            for (char c : value)
                ok = ok && c >= '0' && c <= '9';
            const qint64 length = ok ? value.toLongLong(&ok) : -1;
            // A repeated length is accepted if it agrees: 5 and 5 pass, 5 and 6 are refused, since
            // the end of the body would be in doubt.
            if (!ok || (contentLength && *contentLength != length)) {
                result.errorStatus = 400;
                return result;
            }
            contentLength = length;
        }
        if (name == "host")
            hasHost = true;
        request.headers.append({name, value.toByteArray()});
    }
    // HTTP/1.1 requires a Host header; HTTP/1.0 does not.
    if (http11 && !hasHost) {
        result.errorStatus = 400;
        return result;
    }
    head.contentLength = contentLength.value_or(0);
    // The policy sees the finished head with its body still empty, and min() keeps it from raising
    // the general limit.
    const qint64 maxBodyBytes =
        bodyLimit ? std::min(limits.maxBodyBytes, bodyLimit(request)) : limits.maxBodyBytes;
    if (head.contentLength > maxBodyBytes) {
        result.errorStatus = 413;
        return result;
    }
    const QByteArray connection = request.header("connection");
    // HTTP/1.1 keeps the connection unless told `close`; HTTP/1.0 closes it unless told
    // `keep-alive`.
    head.keepAlive = http11 ? !hasToken(connection, "close") : hasToken(connection, "keep-alive");
    head.expectContinue = http11 && request.header("expect").toLower() == "100-continue";
    result.head = std::move(head);
    return result;
}

// Searches from the first byte on each call; a caller that peeks repeatedly at growing bytes can
// pass its own finder to resume.
HttpRequestParser::Peek HttpRequestParser::peekHead(QByteArrayView bytes, const HttpLimits& limits)
{
    HttpHeadFinder finder;
    return peekHead(bytes, limits, finder);
}

HttpRequestParser::Peek HttpRequestParser::peekHead(QByteArrayView bytes, const HttpLimits& limits,
                                                    HttpHeadFinder& finder)
{
    // No per-request policy is given, so a peek may accept a body length that next() answers with
    // 413.
    HeadResult result = parseHead(bytes, limits, {}, finder);
    Peek peek;
    // A refused head counts as complete as well, so the caller stops waiting for more bytes; the
    // request is then not filled in.
    peek.complete = result.head || result.errorStatus != 0;
    if (result.head)
        peek.request = std::move(result.head->request);
    return peek;
}

// To be called again after a request or a continue event, as the buffer may already hold more. An
// event whose kind was left at its default means that more bytes are needed.
HttpParseEvent HttpRequestParser::next()
{
    HttpParseEvent event;
    if (m_failedStatus != 0) {
        event.kind = HttpParseEvent::Kind::Error;
        event.status = m_failedStatus;
        return event;
    }
    if (!m_head) {
        HeadResult result = parseHead(m_buffer, m_limits, m_bodyLimit, m_finder);
        if (result.errorStatus != 0) {
            // After a refused head nobody can tell where the next request starts, so the status is
            // kept and repeated by later calls.
            m_failedStatus = result.errorStatus;
            m_buffer.clear();
            m_finder.reset();
            event.kind = HttpParseEvent::Kind::Error;
            event.status = m_failedStatus;
            return event;
        }
        if (!result.head) {
            // Only stray line breaks so far: nothing of a request has begun.
            if (!m_buffer.isEmpty() && result.onlyLineBreaks) {
                m_buffer.clear();
                m_finder.reset();
            }
            return event;
        }
        // From here on the buffer begins with the body, which is why the finder starts afresh for
        // the next head.
        m_buffer.remove(0, result.consumed);
        m_finder.reset();
        m_head = std::move(result.head);
        m_continueAnnounced = false;
    }
    if (m_buffer.size() < m_head->contentLength) {
        // Announced once per request, and not at all when the whole body has arrived along with
        // the head.
        if (m_head->expectContinue && !m_continueAnnounced) {
            m_continueAnnounced = true;
            event.kind = HttpParseEvent::Kind::ExpectContinue;
        }
        return event;
    }
    event.kind = HttpParseEvent::Kind::Request;
    event.request = std::move(m_head->request);
    // The body is copied out before its bytes are removed, and the length is read before m_head is
    // reset. With a length of 5 and 30 bytes buffered, the other 25 stay for the next request.
    event.request.body = m_buffer.first(m_head->contentLength);
    event.keepAlive = m_head->keepAlive;
    m_buffer.remove(0, m_head->contentLength);
    m_head.reset();
    return event;
}

} // namespace kelu::backend
