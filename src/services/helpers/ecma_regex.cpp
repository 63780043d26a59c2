#include "services/helpers/ecma_regex.h"

namespace qv {

namespace {

// ECMAScript's WhiteSpace and LineTerminator, as members of a character class.
const QString whiteSpaceMembers = QStringLiteral(
    R"(\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})");

} // namespace

QRegularExpression ecmaRegex(const QString &pattern)
{
    QString out;
    out.reserve(pattern.size() + 32);
    bool inClass = false;
    for (qsizetype n = 0; n < pattern.size(); ++n) {
        const QChar c = pattern.at(n);
        if (c == u'\\' && n + 1 < pattern.size()) {
            const QChar next = pattern.at(n + 1);
            ++n;
            if (next == u's') {
                out += inClass ? whiteSpaceMembers : u'[' + whiteSpaceMembers + u']';
            } else if (next == u'S' && !inClass) {
                out += QStringLiteral("[^") + whiteSpaceMembers + u']';
            } else {
                out += c;
                out += next;
            }
            continue;
        }
        if (inClass) {
            if (c == u']')
                inClass = false;
            out += c;
            continue;
        }
        if (c == u'[') {
            inClass = true;
            out += c;
            // A "]" right after "[" or "[^" is a member in PCRE but ends an empty class
            // in ECMAScript; none of our patterns has one.
            continue;
        }
        if (c == u'$')
            out += QStringLiteral("\\z");
        else if (c == u'.')
            out += QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
        else
            out += c;
    }
    return QRegularExpression(out);
}

} // namespace qv
