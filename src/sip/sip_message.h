#pragma once

#include "sip/sip_header.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace qv {

/**
 * @brief One SIP request or response (RFC 3261), parsed or to be written.
 *
 * Header names keep their written form; every lookup is case-insensitive and knows the
 * compact forms ("i" is Call-ID, "v" is Via ...). Values are kept raw (trimmed, folded
 * lines joined by one blank).
 */
class SipMessage
{
public:
    bool isRequest = true;
    QByteArray method; ///< requests
    QByteArray requestUri; ///< requests
    int statusCode = 0; ///< responses
    QByteArray reason; ///< responses
    SipHeaderList headers;
    QByteArray body;

    static SipMessage request(const QByteArray &method, const QByteArray &uri);
    static SipMessage response(int statusCode, const QByteArray &reason);

    /// The first value of the header, or an empty text.
    QByteArray header(const QByteArray &name) const;
    std::optional<QByteArray> findHeader(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    /// Every value of the header: repeated header lines and comma-separated entries
    /// (quotes and <...> respected), in order.
    QList<QByteArray> headerValues(const QByteArray &name) const;
    void addHeader(const QByteArray &name, const QByteArray &value);
    /// Replaces every line of the header by one (added at the end when absent).
    void setHeader(const QByteArray &name, const QByteArray &value);
    void removeHeader(const QByteArray &name);

    /// CSeq number and method (0 and empty when absent or unreadable).
    quint32 cseq() const;
    QByteArray cseqMethod() const;
    /// The branch of the top Via.
    QByteArray topViaBranch() const;
    QByteArray callId() const { return header("Call-ID"); }
    QByteArray fromTag() const;
    QByteArray toTag() const;

    /// The wire form; Content-Length always matches the body.
    QByteArray serialize() const;
};

/// The outcome of parsing: the message, or why it was refused.
struct SipParseResult
{
    std::optional<SipMessage> message;
    QByteArray error; ///< set when message is absent
    /// A request whose start line was readable (so a 400 can be tried).
    bool looksLikeRequest = false;
    /// The answer to a refused request: 505 for another SIP version, else 400.
    int statusCode = 400;
    /// For a refused request: what could be read of it (start line and headers), enough
    /// to address a 400 when it holds Via, From, To, Call-ID and CSeq.
    std::optional<SipMessage> partial;
};

/**
 * Parses one whole message (one WebSocket frame). Refuses a bad start line (blanks other
 * than the two single spaces of a request line, a Request-URI in <> or with headers, a SIP
 * version other than 2.0), a header line without a name and colon, a control character
 * that is not a quoted-pair, a Content-Length that is not a number or exceeds the body, a
 * missing Via, From, To, Call-ID or CSeq, a second From, To, Call-ID, CSeq or Max-Forwards,
 * a Via, From, To or Contact with empty parameters or list entries, and a CSeq whose method
 * differs from the request's. A body longer than Content-Length is cut to it.
 */
SipParseResult parseSipMessage(const QByteArray &data);

/// True when the two names denote the same header (case, compact forms).
bool sameHeaderName(const QByteArray &a, const QByteArray &b);

/// The standard reason phrase of a status code.
QByteArray sipReasonPhrase(int statusCode);

} // namespace qv
