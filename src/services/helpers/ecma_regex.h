#pragma once

#include <QRegularExpression>
#include <QString>

namespace qv {

/**
 * @brief A pattern written with ECMAScript rules, compiled for QRegularExpression.
 *
 * PCRE differs from ECMAScript in three places that matter here: "$" also matches before
 * a final line feed (here it means the end of the text only), "\s" covers only ASCII
 * white space (ECMAScript adds the Unicode spaces and the byte-order mark) and "."
 * matches a carriage return and the Unicode line and paragraph separators (ECMAScript
 * excludes them). The pattern is rewritten accordingly; case-sensitive, not multi-line.
 */
QRegularExpression ecmaRegex(const QString &pattern);

} // namespace qv
