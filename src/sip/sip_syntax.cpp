/*
 * Checks raw header values and Request-URIs character by character and answers only whether they
 * fit the grammar. The Via, address and Contact checks move a Reader through the value: small
 * steps such as token() and take() are combined into readers for one entry, and readList repeats
 * such a reader between commas. The first step that fails ends the check, so the cursor position
 * matters only after success. The URI and control character checks index the bytes directly.
 */
#include "sip/sip_syntax.h"

#include <algorithm>

namespace qv {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isControl(char c)
{
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// RFC 3261 25.1 uric without '%' (escapes are checked apart)
bool isUriChar(char c)
{
    if (isAlpha(c) || isDigit(c))
        return true;
    switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
    case ';':
    case '/':
    case '?':
    case ':':
    case '@':
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
    case '[': // IPv6 references of SIP URIs
    case ']':
        return true;
    default:
        return false;
    }
}

// A cursor over one header value; SWS (blanks) is skipped where the grammar allows it.
class Reader
{
public:
    explicit Reader(const QByteArray &text)
        : m_text(text)
    { }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // Must not be called at the end of the text; callers test atEnd() first.
    char peek() const { return m_text[m_pos]; }
    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype pos) { m_pos = pos; }
    const QByteArray &text() const { return m_text; }

    /// Skips blanks; true when at least one was there.
    bool skipBlanks()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && isBlank(peek()))
            ++m_pos;
        return m_pos > start;
    }

    // Blanks before the character stay skipped even when the character is not there.
    bool take(char c)
    {
        skipBlanks();
        if (atEnd() || peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    bool token()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        while (!atEnd() && isSipTokenChar(peek()))
            ++m_pos;
        return m_pos > start;
    }

    // token / host / quoted-string (RFC 3261 gen-value)
    bool genValue()
    {
        skipBlanks();
        if (!atEnd() && peek() == '"')
            return quotedString();
        const qsizetype start = m_pos;
        // Colon and brackets are no token characters; they let an unquoted address such as
        // received=[2001:db8::1] through.
        while (!atEnd() && (isSipTokenChar(peek()) || peek() == ':' || peek() == '[' || peek() == ']'))
            ++m_pos;
        return m_pos > start;
    }

    // On success the cursor stands just after the closing quote.
    bool quotedString()
    {
        skipBlanks();
        if (atEnd() || peek() != '"')
            return false;
        ++m_pos;
        while (!atEnd()) {
            const char c = m_text[m_pos++];
            if (c == '\\') {
                if (atEnd())
                    return false;
                // The escaped character is stepped over unseen, so the inner quote of "a\"b" does
                // not end the string.
                ++m_pos;
            } else if (c == '"') {
                return true;
            }
        }
        return false;
    }

    // hostname, IPv4 address or IPv6 reference
    bool host()
    {
        skipBlanks();
        if (!atEnd() && peek() == '[') {
            const qsizetype close = m_text.indexOf(']', m_pos);
            if (close < 0 || close == m_pos + 1)
                return false;
            // Only the characters are checked, not the structure of the address; "[]" was refused
            // above.
            for (qsizetype i = m_pos + 1; i < close; ++i) {
                if (!isHex(m_text[i]) && m_text[i] != ':' && m_text[i] != '.')
                    return false;
            }
            m_pos = close + 1;
            return true;
        }
        const qsizetype start = m_pos;
        while (!atEnd()
            && (isAlpha(peek()) || isDigit(peek()) || peek() == '-' || peek() == '.' || peek() == '_'))
            ++m_pos;
        return m_pos > start;
    }

    bool digits()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        while (!atEnd() && isDigit(peek()))
            ++m_pos;
        // A port has at most five digits: 5061 passes, 506100 does not.
        return m_pos > start && m_pos - start <= 5;
    }

private:
    // Held by reference, so the text must outlive the Reader.
    const QByteArray &m_text;
    qsizetype m_pos = 0;
};

// *( SWS ";" SWS token [ SWS "=" SWS gen-value ] ) up to the end or, in a list, a comma.
bool readParams(Reader &r, bool list)
{
    for (;;) {
        r.skipBlanks();
        // In a list the comma is left unread for readList; outside a list it fails at the
        // take(';') below.
        if (r.atEnd() || (list && r.peek() == ','))
            return true;
        if (!r.take(';'))
            return false;
        if (!r.token())
            return false; // a separator without a parameter (";;")
        // The value is optional, but not after '='. In ";branch=z9hG4bK1;rport" the first
        // parameter takes '=' and a value, the second finds no '=' and passes; ";branch=" fails in
        // genValue().
        if (r.take('=') && !r.genValue())
            return false;
    }
}

// sent-protocol LWS sent-by *( SEMI via-params )
bool readViaParm(Reader &r)
{
    // '/' is no token character but '.' is, so "SIP/2.0/WSS" splits into exactly three tokens.
    if (!r.token() || !r.take('/') || !r.token() || !r.take('/'))
        return false;
    // the transport token ends at the blank before sent-by
    if (!r.token() || !r.skipBlanks())
        return false;
    if (!r.host())
        return false;
    const qsizetype afterHost = r.pos();
    // Once a colon is read a port must follow; "host:" is refused.
    if (r.take(':')) {
        if (!r.digits())
            return false;
    } else {
        r.setPos(afterHost);
    }
    return readParams(r, true);
}

// name-addr / addr-spec, then its header parameters
bool readAddress(Reader &r, bool list)
{
    const QByteArray &text = r.text();
    r.skipBlanks();
    if (r.atEnd())
        return false;
    bool quotedName = false;
    if (r.peek() == '"') {
        if (!r.quotedString())
            return false;
        r.skipBlanks();
        // After a quoted display name only the form in angle brackets is possible.
        if (r.atEnd() || r.peek() != '<')
            return false;
        quotedName = true;
    }
    qsizetype angle = -1;
    if (quotedName) {
        angle = r.pos();
    } else {
        for (qsizetype i = r.pos(); i < text.size() && !(list && text[i] == ','); ++i) {
            if (text[i] == '<') {
                angle = i;
                break;
            }
            if (text[i] == '"' || text[i] == '>')
                return false;
        }
    }
    if (angle >= 0) {
        bool scheme = false;
        qsizetype i = angle + 1;
        // Everything up to '>' belongs to the URI, commas and semicolons included. It is checked
        // only for a colon and for stray '<' or quotes.
        for (; i < text.size() && text[i] != '>'; ++i) {
            if (text[i] == '<' || text[i] == '"')
                return false;
            scheme = scheme || text[i] == ':';
        }
        if (i >= text.size() || !scheme)
            return false;
        r.setPos(i + 1);
        return readParams(r, list);
    }
    // addr-spec: a URI with ',', '?' or ';' of its own would have needed <> (RFC 3261 20)
    bool scheme = false;
    qsizetype end = r.pos();
    for (; end < text.size() && text[end] != ';' && !isBlank(text[end]) && !(list && text[end] == ',');
         ++end) {
        if (text[end] == '?' || text[end] == ',')
            return false;
        scheme = scheme || text[end] == ':';
    }
    if (!scheme)
        return false;
    r.setPos(end);
    return readParams(r, list);
}

// Comma-separated entries, none empty, each read by `entry`.
template<class Entry> bool readList(const QByteArray &value, Entry entry)
{
    Reader r(value);
    for (;;) {
        // Runs again after each comma, so an empty value, "a,,b" and a trailing comma all fail:
        // the entry reader finds nothing to read.
        if (!entry(r))
            return false;
        r.skipBlanks();
        if (r.atEnd())
            return true;
        if (!r.take(','))
            return false;
    }
}

} // namespace

bool isSipTokenChar(char c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '!' || c == '%' || c == '*' || c == '_'
        || c == '+' || c == '`' || c == '\'' || c == '~';
}

bool hasSipScheme(const QByteArray &uri)
{
    // Setting bit 0x20 turns an ASCII capital into its small letter ('S' 0x53 becomes 's' 0x73).
    // The size test below must come first, as the index is not checked here.
    const auto lower = [&](qsizetype i) { return char(uri[i] | 0x20); };
    if (uri.size() < 4 || lower(0) != 's' || lower(1) != 'i' || lower(2) != 'p')
        return false;
    return uri[3] == ':' || (uri.size() > 4 && lower(3) == 's' && uri[4] == ':');
}

bool isValidRequestUri(const QByteArray &uri)
{
    const qsizetype colon = uri.indexOf(':');
    // Needs a scheme that starts with a letter and at least one character after the colon.
    if (colon <= 0 || colon + 1 >= uri.size() || !isAlpha(uri[0]))
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const char c = uri[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    for (qsizetype i = colon + 1; i < uri.size(); ++i) {
        if (uri[i] == '%') {
            if (i + 2 >= uri.size() || !isHex(uri[i + 1]) || !isHex(uri[i + 2]))
                return false;
            // Skips the two hex digits; the loop itself steps over the '%'. "%41" passes, while
            // "%4" at the end is refused.
            i += 2;
        } else if (!isUriChar(uri[i])) {
            return false;
        }
    }
    // Other schemes, such as "tel:+15551234", have no host part to check.
    if (!hasSipScheme(uri))
        return true;
    // a host, and no headers part after it (RFC 3261 19.1.1); the user part ends at the
    // first '@' and may hold '?' itself
    const qsizetype at = uri.indexOf('@', colon);
    const qsizetype host = at < 0 ? colon + 1 : at + 1;
    return host < uri.size() && uri[host] != ';' && uri[host] != '?' && uri.indexOf('?', host) < 0;
}

bool isValidViaValue(const QByteArray &value)
{
    return readList(value, [](Reader &r) { return readViaParm(r); });
}

bool isValidAddressValue(const QByteArray &value)
{
    Reader r(value);
    // No check for leftover text is needed: outside a list, readParams succeeds only at the end of
    // the value.
    return readAddress(r, false);
}

bool isValidContactValue(const QByteArray &value)
{
    // "*" has no colon, so readAddress would refuse it; it counts only when it stands alone.
    if (value.trimmed() == "*")
        return true;
    return readList(value, [](Reader &r) { return readAddress(r, true); });
}

qsizetype firstSipControl(const QByteArray &value)
{
    const char *begin = value.constData();
    const char *end = begin + value.size();
    const char *c = std::find_if(begin, end, [](char ch) { return isControl(ch) && ch != '\t'; });
    return c == end ? -1 : c - begin;
}

bool hasOnlyQuotedControls(const QByteArray &value)
{
    const qsizetype first = firstSipControl(value);
    // The usual case ends here. Quotes are not examined then, so an unclosed quote is no reason
    // for refusal.
    if (first < 0)
        return true;
    bool quoted = false;
    // Starts at the beginning rather than at the first control character, because the quotes
    // before it decide whether it is inside a string.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n')
            return false;
        // A backslash escapes only inside quotes. The pair is skipped whole, so an escaped quote
        // does not close the string and an escaped control character is accepted, unless it is CR
        // or LF.
        if (quoted && c == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == '\r' || next == '\n')
                return false;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (isControl(c) && c != '\t') {
            return false;
        }
    }
    return true;
}

} // namespace qv
