/*
 * Tests header names and values byte by byte, with two predicates that only report the outcome and
 * requireSafeHeader, which turns a failed test into an exception.
 */
#include "sip/sip_header_check.h"

#include <stdexcept>
#include <string>

namespace qv {

bool isSafeHeaderValue(const QByteArray &value)
{
    for (char c : value) {
        // char may be signed; without the cast, UTF-8 bytes from 0x80 up would be negative and
        // count as below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

bool isHeaderName(const QByteArray &name)
{
    // The loop finds nothing wrong in an empty name, so that case is refused first.
    if (name.isEmpty())
        return false;
    for (char c : name) {
        const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '!' || c == '%' || c == '*' || c == '_' || c == '+' || c == '`'
            || c == '\'' || c == '~';
        if (!token)
            return false;
    }
    return true;
}

void requireSafeHeader(const QByteArray &name, const QByteArray &value)
{
    if (!isHeaderName(name))
        throw std::invalid_argument("SIP header name is not a token: " + name.toStdString());
    if (!isSafeHeaderValue(value))
        throw std::invalid_argument("SIP header value holds a control character: " + name.toStdString());
}

} // namespace qv
