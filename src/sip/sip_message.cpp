/*
 * Turns raw bytes into a SipMessage and back, and looks up headers by full or compact name.
 * parseSipMessage works in stages: start line, header lines, control characters, body length, then
 * the required headers and their grammar. An error leaves through fail, which for a request can
 * hand back what was read so far. The accessors of SipMessage work out their answers from the
 * header list on each call, so a changed header shows at once. Name matching rests on
 * expandCompact, which both sameHeaderName and checkedHeader use.
 */
#include "sip/sip_message.h"

#include "sip/sip_grammar.h"
#include "sip/sip_syntax.h"

#include <array>

#include <cstring>

namespace qv {

namespace {

// Folds ASCII letters only ('A' is 65, 'a' is 97), so the result does not depend on the locale.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// The full name of a compact header form, or null.
const char *expandCompact(char c)
{
    // The letter is folded first, so "I" and "i" both give call-id. The names returned are
    // lowercase, as equalsLower needs for its last argument.
    switch (lower(c)) {
    case 'i':
        return "call-id";
    case 'm':
        return "contact";
    case 'e':
        return "content-encoding";
    case 'l':
        return "content-length";
    case 'c':
        return "content-type";
    case 'f':
        return "from";
    case 's':
        return "subject";
    case 'k':
        return "supported";
    case 't':
        return "to";
    case 'v':
        return "via";
    case 'r':
        return "refer-to";
    case 'b':
        return "referred-by";
    case 'o':
        return "event";
    case 'x':
        return "session-expires";
    case 'u':
        return "allow-events";
    case 'a':
        return "accept-contact";
    case 'j':
        return "reject-contact";
    case 'd':
        return "request-disposition";
    case 'y':
        return "identity";
    case 'n':
        return "identity-info";
    default:
        return nullptr;
    }
}

// Only a is folded, so lowerB must be lowercase already. a needs no closing NUL, because its
// length is passed.
bool equalsLower(const char *a, qsizetype aLength, const char *lowerB)
{
    const auto bLength = qsizetype(std::strlen(lowerB));
    if (aLength != bLength)
        return false;
    for (qsizetype i = 0; i < aLength; ++i) {
        if (lower(a[i]) != lowerB[i])
            return false;
    }
    return true;
}

// Headers whose values are never split at commas (their grammar holds commas).
bool isSingleValueHeader(const QByteArray &name)
{
    static const char *const names[] = { "www-authenticate", "authorization", "proxy-authenticate",
        "proxy-authorization", "date", "subject", "user-agent", "server", "x-uniqueid", "x-g-clientid",
        "x-spy-unique", "retry-after", "call-id", "cseq", "content-type", "content-length", "from", "to" };
    for (const char *candidate : names) {
        // The comparison also accepts compact forms, so "f" counts as From. fromRawData wraps the
        // literal without a copy, which holds because literals live as long as the program.
        if (sameHeaderName(name, QByteArray::fromRawData(candidate, qsizetype(std::strlen(candidate)))))
            return true;
    }
    return false;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Points into the buffer being parsed and owns nothing, so it is valid only while that buffer
// lives.
struct Line
{
    const char *begin;
    const char *end; // without CR LF
};

// The next line from p (CRLF or a bare LF); next points after the line break.
bool nextLine(const char *&p, const char *limit, Line &line)
{
    if (p >= limit)
        return false;
    const auto *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(limit - p)));
    // A last piece without a line feed is not returned as a line; this is how the parser notices
    // headers that stop before the blank line.
    if (!lf)
        return false;
    line.begin = p;
    // lf > p keeps the look back at lf[-1] inside the data when the line is empty.
    line.end = (lf > p && lf[-1] == '\r') ? lf - 1 : lf;
    p = lf + 1;
    return true;
}

// Copies the range, so the result does not depend on the parsed buffer.
QByteArray trimmedBytes(const char *b, const char *e)
{
    while (b < e && isBlank(*b))
        ++b;
    while (e > b && isBlank(e[-1]))
        --e;
    return QByteArray(b, e - b);
}

// Ten digits are enough for 4294967295, the largest limit used here, and even 9999999999 fits in
// quint64, so the sum cannot overflow before it is compared with max. Leading zeros count towards
// the ten. value may have changed even when the result is false.
bool parseUInt(const QByteArray &text, quint64 &value, quint64 max)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + quint64(c - '0');
    }
    return value <= max;
}

// The headers the parser checks itself (by full or compact name).
enum class Checked { other, via, from, to, callId, cseq, maxForwards, contact, count };

Checked checkedHeader(const QByteArray &name)
{
    static constexpr std::pair<const char *, Checked> names[]
        = { { "via", Checked::via }, { "from", Checked::from }, { "to", Checked::to },
              { "call-id", Checked::callId }, { "cseq", Checked::cseq },
              { "max-forwards", Checked::maxForwards }, { "contact", Checked::contact } };
    // A single letter is expanded first, so "v" and "Via" give the same kind. An unknown letter
    // leaves compact null, and a name of one character then equals none of the full names.
    const char *compact = name.size() == 1 ? expandCompact(name[0]) : nullptr;
    for (const auto &[full, kind] : names) {
        if (compact ? std::strcmp(compact, full) == 0 : equalsLower(name.constData(), name.size(), full))
            return kind;
    }
    return Checked::other;
}

// The partial message is copied, since the caller's message ends with the parse. It is filled in
// for requests only; a refused response carries just the error and the status.
SipParseResult fail(
    const char *error, bool request = false, const SipMessage *partial = nullptr, int statusCode = 400)
{
    SipParseResult result;
    result.error = error;
    result.looksLikeRequest = request;
    result.statusCode = statusCode;
    if (request && partial)
        result.partial = *partial;
    return result;
}

struct RequestLine
{
    bool looksLikeRequest = false; ///< a method token, something, and a SIP version
    QByteArray method;
    QByteArray requestUri;
    const char *error = nullptr;
    int status = 400;
};

// "SIP/" 1*DIGIT "." 1*DIGIT ("SIP" in any case, RFC 3261 7.1)
bool isSipVersion(const char *b, const char *e)
{
    // "SIP/2.0" with its 7 characters is the shortest form, so this test also keeps b[0] to b[3]
    // in range.
    if (e - b < 7 || lower(b[0]) != 's' || lower(b[1]) != 'i' || lower(b[2]) != 'p' || b[3] != '/')
        return false;
    const char *c = b + 4;
    const char *major = c;
    while (c < e && *c >= '0' && *c <= '9')
        ++c;
    if (c == major || c == e || *c != '.')
        return false;
    const char *minor = ++c;
    while (c < e && *c >= '0' && *c <= '9')
        ++c;
    // Needs at least one digit after the dot and nothing behind the digits.
    return c > minor && c == e;
}

// Method SP Request-URI SP SIP-Version, with single spaces and nothing around them
// (RFC 3261 7.1). A line that has a method and a version but breaks these rules is still a
// request: it is refused with an answer (505 for another version, else 400), not dropped.
RequestLine readRequestLine(const char *begin, const char *end)
{
    RequestLine result;
    const char *b = begin;
    const char *e = end;
    // Outer blanks are cut only to find the parts; begin and end keep the original bounds, so that
    // the cut can be reported below.
    while (b < e && isBlank(*b))
        ++b;
    while (e > b && isBlank(e[-1]))
        --e;
    const char *methodEnd = b;
    while (methodEnd < e && !isBlank(*methodEnd))
        ++methodEnd;
    // The version is searched from the back, so blanks in the URI do not hide it: "INVITE sip:a b
    // SIP/2.0" still counts as a request and gets an error of its own.
    const char *versionBegin = e;
    while (versionBegin > methodEnd && !isBlank(versionBegin[-1]))
        --versionBegin;
    // versionBegin reaches methodEnd when the line is a single word, which leaves no room for a
    // version.
    if (methodEnd == b || versionBegin <= methodEnd || !isSipVersion(versionBegin, e))
        return result;
    for (const char *c = b; c < methodEnd; ++c) {
        if (!isSipTokenChar(*c))
            return result;
    }
    result.looksLikeRequest = true;
    result.method = QByteArray(b, methodEnd - b);
    result.requestUri = trimmedBytes(methodEnd, versionBegin);
    // In "INVITE sip:a@b SIP/2.0" the gap between method and version is 9 bytes, and 9 - 2 = 7 is
    // the length of the URI. A second space makes the gap 10 and breaks the equality; the first
    // two tests catch a tab used as separator.
    const bool singleSpaces = methodEnd[0] == ' ' && versionBegin[-1] == ' '
        && versionBegin - methodEnd - 2 == result.requestUri.size();
    // Comes first, so 505 wins over the errors below that keep status 400. Only the digits are
    // compared, because isSipVersion has already accepted "SIP" in any case.
    if (e - versionBegin != 7 || std::memcmp(versionBegin + 4, "2.0", 3) != 0) {
        result.error = "unsupported SIP version";
        result.status = 505;
    } else if (b != begin) {
        result.error = "whitespace before the method";
    } else if (e != end) {
        result.error = "whitespace at the end of the request line";
    } else if (result.requestUri.isEmpty()) {
        // Has to come before the singleSpaces test: in "INVITE SIP/2.0" one space serves both
        // ends, the gap gives 1 - 2 = -1, and the line would be reported as whitespace in the URI.
        result.error = "no Request-URI";
    } else if (!singleSpaces || result.requestUri.contains(' ') || result.requestUri.contains('\t')) {
        result.error = "whitespace in the Request-URI";
    } else if (!isValidRequestUri(result.requestUri)) {
        result.error = "bad Request-URI";
    }
    return result;
}

} // namespace

// Names of equal length are compared in any case first, so unknown headers match themselves too.
// After that a one-letter name is expanded and compared with the longer one: "F" matches "From" in
// either argument order.
bool sameHeaderName(const QByteArray &a, const QByteArray &b)
{
    if (a.size() == b.size()) {
        bool equal = true;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (lower(a[i]) != lower(b[i])) {
                equal = false;
                break;
            }
        }
        if (equal)
            return true;
    }
    if (a.size() == 1 && b.size() > 1) {
        const char *full = expandCompact(a[0]);
        return full && equalsLower(b.constData(), b.size(), full);
    }
    if (b.size() == 1 && a.size() > 1) {
        const char *full = expandCompact(b[0]);
        return full && equalsLower(a.constData(), a.size(), full);
    }
    if (a.size() == 1 && b.size() == 1) {
        const char *x = expandCompact(a[0]);
        const char *y = expandCompact(b[0]);
        return x && y && std::strcmp(x, y) == 0;
    }
    return false;
}

SipMessage SipMessage::request(const QByteArray &method, const QByteArray &uri)
{
    SipMessage message;
    message.isRequest = true;
    message.method = method;
    message.requestUri = uri;
    return message;
}

SipMessage SipMessage::response(int statusCode, const QByteArray &reason)
{
    SipMessage message;
    message.isRequest = false;
    message.statusCode = statusCode;
    // An empty reason is filled in from the status code, so 486 gets "Busy Here".
    message.reason = reason.isEmpty() ? sipReasonPhrase(statusCode) : reason;
    return message;
}

// The first match in message order wins; later headers of the same name are reached through
// headerValues.
std::optional<QByteArray> SipMessage::findHeader(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (sameHeaderName(header.first, name))
            return header.second;
    }
    return std::nullopt;
}

// An absent header and an empty one both give an empty result; findHeader and hasHeader tell them
// apart.
QByteArray SipMessage::header(const QByteArray &name) const
{
    return findHeader(name).value_or(QByteArray());
}

bool SipMessage::hasHeader(const QByteArray &name) const
{
    return findHeader(name).has_value();
}

// Collects across repeated headers in message order: "Via: a, b" and then "Via: c" gives a, b, c.
// A single-value header adds one entry as it stands, even an empty one, while splitSipList drops
// empty entries.
QList<QByteArray> SipMessage::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    const bool single = isSingleValueHeader(name);
    for (const auto &header : headers) {
        if (!sameHeaderName(header.first, name))
            continue;
        if (single)
            values << header.second;
        else
            values << splitSipList(header.second);
    }
    return values;
}

void SipMessage::addHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({ name, value });
}

// Removes all headers of that name, full or compact, and appends the new one, so it may end up at
// another place in the order.
void SipMessage::setHeader(const QByteArray &name, const QByteArray &value)
{
    removeHeader(name);
    addHeader(name, value);
}

void SipMessage::removeHeader(const QByteArray &name)
{
    headers.removeIf([&](const SipHeader &header) { return sameHeaderName(header.first, name); });
}

// "314159 INVITE" gives 314159. The result is 0 when the header is absent, is not a number or
// exceeds 32 bits, which looks the same as a real 0.
quint32 SipMessage::cseq() const
{
    const QByteArray value = header("CSeq").trimmed();
    const int space = value.indexOf(' ');
    quint64 number = 0;
    if (!parseUInt(space < 0 ? value : value.left(space), number, 0xffffffffu))
        return 0;
    return quint32(number);
}

QByteArray SipMessage::cseqMethod() const
{
    const QByteArray value = header("CSeq").trimmed();
    const int space = value.indexOf(' ');
    return space < 0 ? QByteArray() : value.mid(space + 1).trimmed();
}

QByteArray SipMessage::topViaBranch() const
{
    const auto via = findHeader("Via");
    if (!via)
        return {};
    // value(0) gives an empty array for an empty list, so a Via without entries ends at the
    // semicolon test.
    const auto first = splitSipList(*via).value(0);
    const int semicolon = first.indexOf(';');
    if (semicolon < 0)
        return {};
    // Parsing starts at the first ';', since the protocol and host before it would otherwise be
    // read as a parameter name.
    return sipParam(parseSipParams(first.mid(semicolon)), "branch").value_or(QByteArray());
}

// Empty when the header has no tag and also when it cannot be parsed. In the bracketed form only a
// tag after '>' counts, not one inside the URI.
QByteArray SipMessage::fromTag() const
{
    const auto addr = parseNameAddr(header("From"));
    return addr ? addr->param("tag").value_or(QByteArray()) : QByteArray();
}

QByteArray SipMessage::toTag() const
{
    const auto addr = parseNameAddr(header("To"));
    return addr ? addr->param("tag").value_or(QByteArray()) : QByteArray();
}

QByteArray SipMessage::serialize() const
{
    // Only an estimate to avoid regrowing: 4 bytes per header for ": " and CR LF, and 64 for the
    // start line and Content-Length. A long Request-URI just makes the array grow.
    qsizetype size = 64 + body.size();
    for (const auto &header : headers)
        size += header.first.size() + header.second.size() + 4;
    QByteArray out;
    out.reserve(size);
    if (isRequest) {
        out += method;
        out += ' ';
        out += requestUri;
        out += " SIP/2.0\r\n";
    } else {
        out += "SIP/2.0 ";
        out += QByteArray::number(statusCode);
        out += ' ';
        out += reason;
        out += "\r\n";
    }
    for (const auto &header : headers) {
        // A stored Content-Length, also as "l", is skipped because the line below is written from
        // the real body size. This keeps the two equal when the body has been changed without
        // touching the headers.
        if (sameHeaderName(header.first, "Content-Length"))
            continue;
        out += header.first;
        out += ": ";
        out += header.second;
        out += "\r\n";
    }
    out += "Content-Length: ";
    out += QByteArray::number(body.size());
    // The second CR LF is the blank line that ends the headers.
    out += "\r\n\r\n";
    out += body;
    return out;
}

// p only moves forward through data, and after the blank line it stands on the first byte of the
// body. Bad header lines do not stop the reading, because the partial message should still get the
// good headers that follow them.
SipParseResult parseSipMessage(const QByteArray &data)
{
    const char *p = data.constData();
    const char *limit = p + data.size();
    // RFC 3261 7.5: blank lines before the start line are skipped
    while (p < limit && (*p == '\r' || *p == '\n'))
        ++p;
    Line line {};
    if (!nextLine(p, limit, line))
        return fail("no start line");

    SipMessage message;
    static constexpr char version[] = "SIP/2.0";
    const auto startLength = line.end - line.begin;
    // a refused request line is answered once the headers are read
    const char *startError = nullptr;
    int startStatus = 400;
    // A length above 8 means at least one byte follows "SIP/2.0 ", so the reads of 7 bytes and of
    // index 7 stay inside the line.
    if (startLength > 8 && std::memcmp(line.begin, version, 7) == 0 && line.begin[7] == ' ') {
        message.isRequest = false;
        const char *code = line.begin + 8;
        if (line.end - code < 3)
            return fail("bad status line");
        // Exactly three digits are taken: "200" builds up as 2, 20, 200.
        int status = 0;
        for (int i = 0; i < 3; ++i) {
            if (code[i] < '0' || code[i] > '9')
                return fail("bad status code");
            status = status * 10 + (code[i] - '0');
        }
        if (status < 100 || status > 699)
            return fail("status code out of range");
        // Refuses a longer number such as "2000", whose first three digits would pass as 200.
        if (line.end - code > 3 && code[3] != ' ')
            return fail("bad status line");
        message.statusCode = status;
        // In "200 OK" the reason starts at code + 4. Both "200" and "200 " leave it empty.
        message.reason = line.end - code > 4 ? QByteArray(code + 4, line.end - code - 4) : QByteArray();
    } else {
        const auto requestLine = readRequestLine(line.begin, line.end);
        if (!requestLine.looksLikeRequest)
            return fail("bad request line");
        message.isRequest = true;
        message.method = requestLine.method;
        message.requestUri = requestLine.requestUri;
        startError = requestLine.error;
        startStatus = requestLine.status;
    }
    const bool request = message.isRequest;

    // headers
    bool ended = false;
    const char *headerError = nullptr; // the first bad line; reading goes on for a 400
    message.headers.reserve(16);
    QList<bool> badValue; // per header: a control character outside a quoted-pair
    while (nextLine(p, limit, line)) {
        if (line.begin == line.end) {
            ended = true;
            break;
        }
        if (isBlank(*line.begin)) {
            // folded continuation of the previous header
            if (message.headers.isEmpty()) {
                // Keeps the first error; later bad lines do not replace it.
                headerError = headerError ? headerError : "continuation without header";
                continue;
            }
            // The line break and the blanks around it become one space: "a" continued by "   b"
            // gives "a b". A continuation of an empty value adds no leading space.
            auto &value = message.headers.last().second;
            const QByteArray more = trimmedBytes(line.begin, line.end);
            if (!more.isEmpty()) {
                if (!value.isEmpty())
                    value += ' ';
                value += more;
            }
            continue;
        }
        const char *colon
            = static_cast<const char *>(std::memchr(line.begin, ':', size_t(line.end - line.begin)));
        if (!colon) {
            headerError = headerError ? headerError : "header line without colon";
            continue;
        }
        // Blanks between name and colon are allowed and cut off, so "Via : x" has the name "Via".
        const char *nameEnd = colon;
        while (nameEnd > line.begin && isBlank(nameEnd[-1]))
            --nameEnd;
        const char *lineError = nameEnd == line.begin ? "empty header name" : nullptr;
        for (const char *c = line.begin; c < nameEnd && !lineError; ++c) {
            if (!isSipTokenChar(*c))
                lineError = "bad header name";
        }
        if (lineError) {
            headerError = headerError ? headerError : lineError;
            continue;
        }
        message.headers.append(
            { QByteArray(line.begin, nameEnd - line.begin), trimmedBytes(colon + 1, line.end) });
    }
    // Without the blank line it is not known where the body starts, so this ends the parse ahead
    // of the errors noted so far.
    if (!ended)
        return fail("headers not terminated", request, &message);
    // control characters stand only escaped inside quoted strings (a display name may
    // hold BEL, NUL or DEL as quoted-pairs), and never in a Call-ID or CSeq, which have
    // none; a header with others is left out of the partial message too
    const qsizetype before = message.headers.size();
    // Runs after the reading loop, so that folded values are judged whole; a quoted string may
    // begin on one line and end on the next.
    message.headers.removeIf([](const SipHeader &header) {
        if (firstSipControl(header.second) < 0)
            return false;
        const Checked kind = checkedHeader(header.first);
        return kind == Checked::callId || kind == Checked::cseq || !hasOnlyQuotedControls(header.second);
    });
    // A smaller count is the only sign that a header was taken out.
    if (message.headers.size() != before)
        headerError = headerError ? headerError : "control character in header";
    // Comes before headerError, so that a 505 from the request line is not replaced by a 400.
    if (startError)
        return fail(startError, request, &message, startStatus);
    if (headerError)
        return fail(headerError, request, &message);

    // body and Content-Length
    const qsizetype available = limit - p;
    std::optional<QByteArray> contentLength;
    for (const auto &header : message.headers) {
        if (sameHeaderName(header.first, "Content-Length")) {
            // Repeated headers pass if their text is the same. Bytes are compared, not numbers, so
            // "10" and "010" conflict.
            if (contentLength && *contentLength != header.second)
                return fail("conflicting Content-Length", request, &message);
            contentLength = header.second;
        }
    }
    // Without Content-Length all remaining bytes are the body. With it, bytes beyond the length
    // are ignored: 12 bytes left and a length of 10 give a body of 10.
    qsizetype bodyLength = available;
    if (contentLength) {
        quint64 value = 0;
        // The limit keeps the value positive in the cast to qsizetype, even where that type has 32
        // bits.
        if (!parseUInt(*contentLength, value, 0x7fffffff))
            return fail("bad Content-Length", request, &message);
        if (qsizetype(value) > available)
            return fail("body shorter than Content-Length", request, &message);
        bodyLength = qsizetype(value);
    }
    if (bodyLength > 0)
        message.body = QByteArray(p, bodyLength);

    // the headers every message needs, the single-value ones once each, and the grammar of
    // those read here (one pass: this runs for every message)
    std::array<int, std::size_t(Checked::count)> seen {};
    // Holds pointers to values inside message.headers, so the list must not change until their
    // last use below.
    std::array<const QByteArray *, std::size_t(Checked::count)> first {};
    // Faults in Via and Contact are only noted in the loop, so that missing or repeated headers
    // are reported before them.
    bool badVia = false;
    bool badContact = false;
    for (const auto &header : message.headers) {
        const Checked kind = checkedHeader(header.first);
        if (kind == Checked::other)
            continue;
        // seen counts each occurrence while first keeps the earliest value. Via and Contact are
        // checked at each occurrence; the other kinds need only their first, as a repeat is
        // refused below.
        if (seen[std::size_t(kind)]++ == 0)
            first[std::size_t(kind)] = &header.second;
        if (kind == Checked::via)
            badVia = badVia || !isValidViaValue(header.second);
        else if (kind == Checked::contact)
            badContact = badContact || !isValidContactValue(header.second);
    }
    for (const Checked kind : { Checked::via, Checked::from, Checked::to, Checked::callId, Checked::cseq }) {
        // An empty value counts as missing. Passing this test also means that the pointers
        // dereferenced below are not null.
        if (!first[std::size_t(kind)] || first[std::size_t(kind)]->isEmpty())
            return fail("missing required header", request, &message);
    }
    // Max-Forwards may be absent but not repeated; Via and Contact are left out because they may
    // occur several times.
    for (const Checked kind :
        { Checked::from, Checked::to, Checked::callId, Checked::cseq, Checked::maxForwards }) {
        if (seen[std::size_t(kind)] > 1)
            return fail("repeated single-value header", request, &message);
    }
    const QByteArray &cseqValue = *first[std::size_t(Checked::cseq)];
    const int space = cseqValue.indexOf(' ');
    quint64 number = 0;
    // In "314159 INVITE" the space is at index 6 and the number is 314159. Without a space indexOf
    // gives -1, which is refused here as well.
    if (space <= 0 || !parseUInt(cseqValue.left(space), number, 0x7fffffff))
        return fail("bad CSeq", request, &message);
    const QByteArray cseqMethod = cseqValue.mid(space + 1).trimmed();
    if (cseqMethod.isEmpty())
        return fail("bad CSeq", request, &message);
    // Compared with case, since SIP methods are case-sensitive.
    if (request && cseqMethod != message.method)
        return fail("CSeq method differs from request method", request, &message);
    const QByteArray &from = *first[std::size_t(Checked::from)];
    const QByteArray &to = *first[std::size_t(Checked::to)];
    // parseNameAddr must succeed here too, so on a parsed message an empty fromTag or toTag means
    // that no tag value is there, not that the header is unreadable.
    if (!isValidAddressValue(from) || !isValidAddressValue(to) || !parseNameAddr(from) || !parseNameAddr(to))
        return fail("bad From or To", request, &message);
    if (badVia)
        return fail("bad Via", request, &message);
    if (badContact)
        return fail("bad Contact", request, &message);

    SipParseResult result;
    // The references to CSeq, From and To point into message, so the move has to come after their
    // last use.
    result.message = std::move(message);
    result.looksLikeRequest = request;
    return result;
}

// Codes not listed get a phrase for their class, so the result is never empty. The tests in the
// default branch go upwards, so each needs only an upper bound: 302 gives "Redirect" and 606
// "Global Failure".
QByteArray sipReasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 100:
        return "Trying";
    case 180:
        return "Ringing";
    case 181:
        return "Call Is Being Forwarded";
    case 182:
        return "Queued";
    case 183:
        return "Session Progress";
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Unsupported URI Scheme";
    case 420:
        return "Bad Extension";
    case 480:
        return "Temporarily Unavailable";
    case 481:
        return "Call/Transaction Does Not Exist";
    case 486:
        return "Busy Here";
    case 487:
        return "Request Terminated";
    case 488:
        return "Not Acceptable Here";
    case 489:
        return "Bad Event";
    case 491:
        return "Request Pending";
    case 500:
        return "Server Internal Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "Version Not Supported";
    case 603:
        return "Decline";
    default:
        if (statusCode < 200)
            return "Session Progress";
        if (statusCode < 300)
            return "OK";
        if (statusCode < 400)
            return "Redirect";
        if (statusCode < 500)
            return "Client Error";
        if (statusCode < 600)
            return "Server Error";
        return "Global Failure";
    }
}

} // namespace qv
