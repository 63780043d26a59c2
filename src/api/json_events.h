#pragma once

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

namespace qv {

/**
 * @brief Reads JSON text (RFC 8259, strict) and hands each value to a handler as it passes,
 * with the handler interface of nlohmann::json's SAX parser: `null()`, `boolean(bool)`,
 * `number_integer(int64)` (negative whole numbers), `number_unsigned(uint64)` (the others),
 * `number_float(double, const std::string &token)` (fractions, exponents and whole numbers
 * out of range), `string(std::string &)`, `key(std::string &)`, `start_object(size_t)`,
 * `end_object()`, `start_array(size_t)`, `end_array()` (sizes unknown: -1). A handler
 * returning false stops the reading.
 *
 * It accepts and rejects what nlohmann's parser does (invalid UTF-8, lone surrogates, control
 * characters in texts, leading zeros, text after the value) and hands the same events, about
 * four times faster: the texts of a large answer are copied in runs, not character by
 * character. It reports no position of a failure: a caller that needs its reason parses the
 * text the general way. A handler with a member `at(const char *)` is told where each
 * object and list begins and ends: just before `start_object`/`start_array` it gets the
 * position after the opening bracket, and just before `end_object`/`end_array` the position
 * after the closing one. Nesting is limited by the handler, not here.
 *
 * @return true when the whole text is one well-formed value and the handler took all of it.
 */
template<class Handler> bool parseJsonEvents(const char *begin, const char *end, Handler &handler);

namespace json_events_detail {

/// 1 for the bytes a text copies as they are: printable ASCII other than '"' and '\'.
struct PlainBytes
{
    bool plain[256] {};
    constexpr PlainBytes()
    {
        for (int c = 0x20; c < 0x80; ++c)
            plain[c] = c != '"' && c != '\\';
    }
};
inline constexpr PlainBytes plainBytes {};

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline void appendUtf8(std::string &out, std::uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

template<class Handler> class Scanner
{
public:
    Scanner(const char *begin, const char *end, Handler &handler)
        : m_p(begin)
        , m_end(end)
        , m_handler(handler)
    { }

    bool run()
    {
        // true: an object is open; false: a list. Kept here, not on the call stack, so that
        // deep nesting cannot exhaust it.
        std::vector<bool> open;
        for (;;) {
            const Step step = value(open);
            if (step == Step::failed)
                return false;
            if (step == Step::opened)
                continue; // its first member's value comes next
            if (!afterValue(open))
                return false;
            if (open.empty()) {
                // A NUL byte ends the text, as it does for nlohmann's parser.
                skipSpace();
                return m_p == m_end || *m_p == '\0';
            }
        }
    }

private:
    /// Tells a handler that wants it where the reading is.
    void tell()
    {
        if constexpr (requires(Handler & h, const char *p) { h.at(p); })
            m_handler.at(m_p);
    }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    enum class Step { failed, done, opened };

    /// One value: a scalar or an empty container is done; a container with members is left
    /// open on `open`, its first key read.
    Step value(std::vector<bool> &open)
    {
        skipSpace();
        if (m_p == m_end)
            return Step::failed;
        bool read = false;
        switch (*m_p) {
        case '{':
            ++m_p;
            tell();
            if (!m_handler.start_object(std::size_t(-1)))
                return Step::failed;
            skipSpace();
            if (m_p < m_end && *m_p == '}') {
                ++m_p;
                tell();
                read = m_handler.end_object();
                break;
            }
            open.push_back(true);
            return key() ? Step::opened : Step::failed;
        case '[':
            ++m_p;
            tell();
            if (!m_handler.start_array(std::size_t(-1)))
                return Step::failed;
            skipSpace();
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                tell();
                read = m_handler.end_array();
                break;
            }
            open.push_back(false);
            return Step::opened;
        case '"':
            read = text(m_text) && m_handler.string(m_text);
            break;
        case 't':
            read = literal("true", 4) && m_handler.boolean(true);
            break;
        case 'f':
            read = literal("false", 5) && m_handler.boolean(false);
            break;
        case 'n':
            read = literal("null", 4) && m_handler.null();
            break;
        default:
            read = number();
            break;
        }
        return read ? Step::done : Step::failed;
    }

    /// After a value: closes the containers that end here; at a comma, reads up to the next
    /// member's value (its key included) and leaves it to run().
    bool afterValue(std::vector<bool> &open)
    {
        while (!open.empty()) {
            skipSpace();
            if (m_p == m_end)
                return false;
            const char c = *m_p++;
            if (c == ',')
                return !open.back() || key();
            if (c != (open.back() ? '}' : ']'))
                return false;
            const bool object = open.back();
            open.pop_back();
            tell();
            if (!(object ? m_handler.end_object() : m_handler.end_array()))
                return false;
        }
        return true;
    }

    bool key()
    {
        skipSpace();
        if (m_p == m_end || *m_p != '"' || !text(m_key) || !m_handler.key(m_key))
            return false;
        skipSpace();
        if (m_p == m_end || *m_p != ':')
            return false;
        ++m_p;
        return true;
    }

    bool literal(const char *word, std::size_t length)
    {
        if (std::size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            return false;
        m_p += length;
        return true;
    }

    /// A text from its opening quote; `out` gets its UTF-8 bytes.
    bool text(std::string &out)
    {
        out.clear();
        ++m_p;
        for (;;) {
            const char *run = m_p;
            while (m_p < m_end && plainBytes.plain[static_cast<unsigned char>(*m_p)])
                ++m_p;
            out.append(run, std::size_t(m_p - run));
            if (m_p == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c == '\\') {
                if (!escape(out))
                    return false;
            } else if (c >= 0x80) {
                if (!multiByte(out))
                    return false;
            } else {
                return false; // a control character
            }
        }
    }

    bool hex4(std::uint32_t &code)
    {
        if (m_end - m_p < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= std::uint32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool escape(std::string &out)
    {
        ++m_p;
        if (m_p == m_end)
            return false;
        switch (*m_p++) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::uint32_t code = 0;
        if (!hex4(code))
            return false;
        if (code >= 0xDC00 && code <= 0xDFFF)
            return false; // a low surrogate without its high one
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                return false;
            m_p += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
        return true;
    }

    /// One character of two to four bytes, checked as RFC 3629 has it (no overlong forms,
    /// no surrogates, nothing above U+10FFFF).
    bool multiByte(std::string &out)
    {
        const auto lead = static_cast<unsigned char>(*m_p);
        int more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (m_end - m_p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            const auto c = static_cast<unsigned char>(m_p[i]);
            if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
                return false;
        }
        out.append(m_p, std::size_t(more) + 1);
        m_p += more + 1;
        return true;
    }

    bool number()
    {
        const char *start = m_p;
        const bool negative = m_p < m_end && *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p == m_end || !isDigit(*m_p))
            return false;
        if (*m_p == '0')
            ++m_p;
        else
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        bool whole = true;
        if (m_p < m_end && *m_p == '.') {
            whole = false;
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return false;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            whole = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return false;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (whole) {
            if (negative) {
                std::int64_t value = 0;
                if (std::from_chars(start, m_p, value).ec == std::errc())
                    return m_handler.number_integer(value);
            } else {
                std::uint64_t value = 0;
                if (std::from_chars(start, m_p, value).ec == std::errc())
                    return m_handler.number_unsigned(value);
            }
        }
        // As strtod reads it in the C locale, whatever the program's. Too small reads as zero;
        // too large is an error, as for nlohmann's parser.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        m_token.assign(start, std::size_t(m_p - start));
        const double value = strtod_l(m_token.c_str(), nullptr, cLocale);
        return std::isfinite(value) && m_handler.number_float(value, m_token);
    }

    const char *m_p;
    const char *m_end;
    Handler &m_handler;
    std::string m_text;
    std::string m_key;
    std::string m_token;
};

} // namespace json_events_detail

template<class Handler> bool parseJsonEvents(const char *begin, const char *end, Handler &handler)
{
    return json_events_detail::Scanner<Handler>(begin, end, handler).run();
}

} // namespace qv
