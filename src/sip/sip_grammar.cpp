/*
 * Scans SIP header text byte by byte and builds new byte arrays from it, leaving the input
 * unchanged. The readers rest on one another: parseNameAddr takes a quoted display name from
 * readQuotedString and the trailing parameters from parseSipParams, which reads quoted values with
 * readQuotedString too, while parseSipUri uses parseSipParams and sipPercentDecode. Input that
 * breaks a rule checked here gives an absent result, except in the list, parameter and percent
 * readers, which keep what they can read. Nothing is remembered between calls.
 */
#include "sip/sip_grammar.h"

#include <QRandomGenerator>

namespace qv {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The range is half open; one that holds only blanks shrinks until from == to and gives an empty
// result.
QByteArray trimmed(const QByteArray &text, int from, int to)
{
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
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

} // namespace

// The flags quoted and angle decide whether a comma separates entries, so "Doe, J" as a quoted
// name stays in one piece. Empty entries are dropped: "a,,b" gives a and b.
QList<QByteArray> splitSipList(const QByteArray &value)
{
    QList<QByteArray> result;
    int start = 0;
    bool quoted = false;
    bool angle = false;
    for (int i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            // Steps over the escaped character, so that an escaped quote does not end the quoted
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '<') {
            angle = true;
        } else if (c == '>') {
            angle = false;
        } else if (c == ',' && !angle) {
            auto entry = trimmed(value, start, i);
            if (!entry.isEmpty())
                result << entry;
            start = i + 1;
        }
    }
    // The last entry has no comma after it, so the loop has not added it yet.
    auto entry = trimmed(value, start, int(value.size()));
    if (!entry.isEmpty())
        result << entry;
    return result;
}

// pos moves only on success. After a failure it still stands on the opening quote, so a caller
// that loops must move on by itself.
std::optional<QByteArray> readQuotedString(const QByteArray &value, int &pos)
{
    if (pos >= value.size() || value[pos] != '"')
        return std::nullopt;
    QByteArray out;
    for (int i = pos + 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            // A backslash as the last byte has nothing to escape, so the string counts as
            // unterminated.
            if (i + 1 >= value.size())
                return std::nullopt;
            out += value[++i];
        } else if (c == '"') {
            pos = i + 1;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

QByteArray quoteSipString(const QByteArray &text)
{
    QByteArray out;
    // The two extra bytes are for the quotes; each escape may still make the array grow.
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Each round reads a name, then an optional value, then skips to the next ';'. ";lr;tag=a1" gives
// lr with an empty value and tag with a1, so a missing value and an empty one look alike.
// Duplicates are kept in order, and sipParam returns the first.
SipParams parseSipParams(const QByteArray &text)
{
    SipParams params;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        while (i < n && (text[i] == ';' || isBlank(text[i])))
            ++i;
        if (i >= n)
            break;
        int nameStart = i;
        while (i < n && text[i] != '=' && text[i] != ';' && !isBlank(text[i]))
            ++i;
        QByteArray name = text.mid(nameStart, i - nameStart).toLower();
        while (i < n && isBlank(text[i]))
            ++i;
        QByteArray value;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && isBlank(text[i]))
                ++i;
            if (i < n && text[i] == '"') {
                // A failed read leaves i on the quote, so i is set to the end to finish the loop;
                // the name is still added, with an empty value.
                if (auto quoted = readQuotedString(text, i))
                    value = *quoted;
                else
                    i = n;
            } else {
                int valueStart = i;
                while (i < n && text[i] != ';')
                    ++i;
                value = trimmed(text, valueStart, i);
            }
        }
        // Drops what is left before the next ';', such as text after a closing quote.
        while (i < n && text[i] != ';')
            ++i;
        if (!name.isEmpty())
            params.append({ name, value });
    }
    return params;
}

std::optional<QByteArray> sipParam(const SipParams &params, const QByteArray &name)
{
    for (const auto &param : params) {
        if (param.first.compare(name, Qt::CaseInsensitive) == 0)
            return param.second;
    }
    return std::nullopt;
}

std::optional<SipNameAddr> parseNameAddr(const QByteArray &value)
{
    SipNameAddr result;
    int i = 0;
    const int n = int(value.size());
    while (i < n && isBlank(value[i]))
        ++i;
    if (i >= n)
        return std::nullopt;
    if (value[i] == '"') {
        auto name = readQuotedString(value, i);
        if (!name)
            return std::nullopt;
        result.displayName = *name;
        while (i < n && isBlank(value[i]))
            ++i;
        if (i >= n || value[i] != '<')
            return std::nullopt;
    }
    // The search starts after a quoted name, so a '<' inside the quotes is not taken for the start
    // of the URI.
    const int open = value.indexOf('<', i);
    if (open >= 0) {
        const int close = value.indexOf('>', open + 1);
        if (close < 0)
            return std::nullopt;
        // After an empty quoted name i already stands on '<', so this range is empty and the name
        // stays empty.
        if (result.displayName.isEmpty())
            result.displayName = trimmed(value, i, open);
        result.uri = trimmed(value, open + 1, close);
        // Only parameters after '>' are read here; those inside the brackets remain part of the
        // URI text.
        result.params = parseSipParams(value.mid(close + 1));
    } else {
        // addr-spec: parameters after the URI belong to the header
        const int semicolon = value.indexOf(';', i);
        result.uri = trimmed(value, i, semicolon < 0 ? n : semicolon);
        if (semicolon >= 0)
            result.params = parseSipParams(value.mid(semicolon));
        // Without brackets a display name cannot be told from the URI, so a value like "Bob
        // sip:b@c" is refused.
        if (result.uri.contains(' ') || result.uri.contains('"'))
            return std::nullopt;
    }
    if (result.uri.isEmpty() || !result.uri.contains(':'))
        return std::nullopt;
    return result;
}

// Cuts the text from the outside in, so each search sees only what is left.
// "sip:bob:pw@[::1]:5070;lr?x=y" gives user bob, headers "x=y", parameter lr, port 5070 and host
// "[::1]"; the password is not stored.
std::optional<SipUri> parseSipUri(const QByteArray &text)
{
    SipUri uri;
    const int colon = text.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    uri.scheme = text.left(colon).toLower();
    if (uri.scheme != "sip" && uri.scheme != "sips")
        return std::nullopt;
    const QByteArray rest = text.mid(colon + 1);
    // no '@' may stand unescaped in the user part, password, parameters or headers, while
    // the user part may hold '?' (RFC 3261 25.1): the first '@' ends the user information
    const int at = rest.indexOf('@');
    QByteArray hostPart = rest;
    if (at >= 0) {
        QByteArray userInfo = rest.left(at);
        const int password = userInfo.indexOf(':');
        // The cut comes before the decoding, so an escaped colon (%3A) in the user name does not
        // end it.
        if (password >= 0)
            userInfo.truncate(password);
        uri.user = sipPercentDecode(userInfo);
        hostPart = rest.mid(at + 1);
    }
    // Headers go before the search for ';', so a ';' among them does not start the parameters.
    const int question = hostPart.indexOf('?');
    if (question >= 0) {
        uri.headers = hostPart.mid(question + 1);
        uri.hasHeaders = true;
        hostPart.truncate(question);
    }
    const int semicolon = hostPart.indexOf(';');
    if (semicolon >= 0) {
        uri.params = parseSipParams(hostPart.mid(semicolon));
        hostPart.truncate(semicolon);
    }
    int portColon = -1;
    // Colons inside the brackets belong to an IPv6 address, so a port is looked for only right
    // after ']'. The brackets stay in the host.
    if (hostPart.startsWith('[')) {
        const int close = hostPart.indexOf(']');
        if (close < 0)
            return std::nullopt;
        if (close + 1 < hostPart.size() && hostPart[close + 1] == ':')
            portColon = close + 1;
    } else {
        portColon = hostPart.indexOf(':');
    }
    if (portColon >= 0) {
        bool ok = false;
        uri.port = hostPart.mid(portColon + 1).toInt(&ok);
        // port stays 0 when none is given, so a written 0 is refused and cannot be confused with
        // that.
        if (!ok || uri.port <= 0 || uri.port > 65535)
            return std::nullopt;
        hostPart.truncate(portColon);
    }
    if (hostPart.isEmpty())
        return std::nullopt;
    uri.host = hostPart;
    return uri;
}

QByteArray sipPercentEncode(const QByteArray &text)
{
    return text.toPercentEncoding("-_.!~*'()");
}

// "%41" becomes 4 * 16 + 1 = 65, the letter A. A '%' without two hex digits after it is copied as
// it stands, so decoding cannot fail.
QByteArray sipPercentDecode(const QByteArray &text)
{
    if (!text.contains('%'))
        return text;
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QByteArray randomSipToken(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out(length, Qt::Uninitialized);
    auto *random = QRandomGenerator::global();
    // bounded(36) gives 0 to 35, which covers the 26 letters and 10 digits but not the closing
    // NUL.
    for (int i = 0; i < length; ++i)
        out[i] = alphabet[random->bounded(36)];
    return out;
}

} // namespace qv
