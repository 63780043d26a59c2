#pragma once

#include <QHash>
#include <QString>

namespace qv {

/**
 * @brief Reader of KEY=VALUE text files in the common environment-file form.
 *
 * Lines are split at line feeds; a line without "=" is ignored; "#" starts a comment
 * that runs to the end of the line unless a quote character follows it on that line;
 * the key is the text before the first "=", trimmed, with a leading "export " dropped;
 * the value is the rest, trimmed, with one pair of surrounding quotes removed. Inside
 * double quotes \" and \n stand for a quote and a line feed; outside single quotes
 * $NAME (or ${NAME}) of an earlier key is replaced by its value. The first line of a
 * key wins.
 */
class EnvFileParser
{
public:
    static QHash<QString, QString> parse(const QString &text);
};

} // namespace qv
