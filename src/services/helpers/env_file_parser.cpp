/*
 * Turns environment-file text into a hash in one pass from top to bottom. A line loses its
 * comment, is cut at the first "=", unquoted and, unless single-quoted, expanded from the hash
 * built so far. Line order therefore matters: a reference sees only keys stored above it.
 */
#include "services/helpers/env_file_parser.h"

#include <QStringList>

namespace qv {

namespace {

QString stripComment(const QString &line)
{
    // A "#" counts as a comment only when no quote character follows it on the line.
    const qsizetype lastQuote = std::max(line.lastIndexOf(u'"'), line.lastIndexOf(u'\''));
    // Without quotes lastQuote is -1 and the search starts at 0; in A="x#y" # z it starts after
    // the closing quote, so the first "#" stays.
    const qsizetype hash = line.indexOf(u'#', lastQuote + 1);
    return hash < 0 ? line : line.left(hash);
}

bool isNameStart(QChar c)
{
    return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9');
}

// Replaces $NAME and ${NAME} of keys read so far; "\$" stands for a plain dollar sign.
QString interpolate(const QString &value, const QHash<QString, QString> &known)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype n = 0; n < value.size(); ++n) {
        const QChar c = value.at(n);
        if (c == u'\\' && n + 1 < value.size() && value.at(n + 1) == u'$') {
            out += u'$';
            ++n;
            continue;
        }
        if (c != u'$') {
            out += c;
            continue;
        }
        const bool braced = n + 1 < value.size() && value.at(n + 1) == u'{';
        qsizetype start = n + (braced ? 2 : 1);
        qsizetype end = start;
        if (end < value.size() && isNameStart(value.at(end))) {
            while (end < value.size() && isNameChar(value.at(end)))
                ++end;
        }
        const QString name = value.mid(start, end - start);
        const bool closed = !braced || (end < value.size() && value.at(end) == u'}');
        // An unknown, unnamed or unclosed reference stays as written: only the dollar sign is
        // copied here and the loop goes on with the rest.
        if (name.isEmpty() || !closed || !known.contains(name)) {
            out += c;
            continue;
        }
        out += known.value(name);
        // The loop's own ++n follows: for "$AB-" at 0, end is 3 and n becomes 2, so "-" is read
        // next.
        n = braced ? end : end - 1;
    }
    return out;
}

} // namespace

QHash<QString, QString> EnvFileParser::parse(const QString &text)
{
    QHash<QString, QString> values;
    const QStringList lines = text.split(u'\n');
    for (const QString &raw : lines) {
        const QString line = stripComment(raw).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        QString key = line.left(eq).trimmed();
        if (key.startsWith(QStringLiteral("export ")))
            key = key.mid(7).trimmed();
        if (key.isEmpty() || values.contains(key))
            continue;
        QString value = line.mid(eq + 1).trimmed();
        QChar quote;
        // The size check keeps a lone quote character from counting as both ends.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
            && value.back() == value.front()) {
            quote = value.front();
            value = value.mid(1, value.size() - 2);
        }
        if (quote == u'\'') {
            values.insert(key, value);
            continue;
        }
        if (quote == u'"') {
            value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        }
        // Inserted text is not scanned again, so a "$" from an earlier single-quoted value stays.
        values.insert(key, interpolate(value, values));
    }
    return values;
}

} // namespace qv
