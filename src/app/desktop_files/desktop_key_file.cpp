/*
 * Splits a key file into lines that each keep their own line end, so that text() can join them
 * into the same bytes again. value() and setValue() walk the same ranges: findGroups() gives the
 * headers of a group, groupEnd() the end of each, and keyOf() the key on a line. Edits replace or
 * insert whole lines in m_lines and leave the others alone.
 */
#include "app/desktop_files/desktop_key_file.h"

namespace qv {

namespace {

const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// Used for comparisons only: the stored line keeps its mark, so text() writes it back.
QByteArray withoutMark(const QByteArray &content)
{
    return content.startsWith(byteOrderMark) ? content.mid(byteOrderMark.size()) : content;
}

// An opening bracket is enough, so a header without its closing bracket still ends the group
// before it.
bool isHeader(const QByteArray &content)
{
    return withoutMark(content).trimmed().startsWith('[');
}

} // namespace

DesktopKeyFile::DesktopKeyFile(const QByteArray &text)
{
    qsizetype start = 0;
    // "A=1\r\nB=2" gives the line "A=1" with the end "\r\n" and the line "B=2" with no end. A text
    // that closes with a line end gets no extra empty line.
    while (start < text.size()) {
        const qsizetype newline = text.indexOf('\n', start);
        if (newline < 0) {
            m_lines.append(Line { text.mid(start), QByteArray() });
            break;
        }
        QByteArray content = text.mid(start, newline - start);
        QByteArray end = QByteArrayLiteral("\n");
        if (content.endsWith('\r')) {
            content.chop(1);
            end = QByteArrayLiteral("\r\n");
        }
        m_lines.append(Line { content, end });
        start = newline + 1;
    }
}

QByteArray DesktopKeyFile::keyOf(const QByteArray &content)
{
    const QByteArray line = withoutMark(content);
    const qsizetype equals = line.indexOf('=');
    // An empty result means that the line holds no key. "# Name=x" is such a line in spite of its
    // "=".
    if (equals < 0 || line.trimmed().startsWith('#'))
        return {};
    return line.left(equals).trimmed();
}

QList<int> DesktopKeyFile::findGroups(const QByteArray &group) const
{
    const QByteArray header = '[' + group + ']';
    QList<int> headers;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (withoutMark(m_lines.at(i).content).trimmed() == header)
            headers << i;
    }
    return headers;
}

int DesktopKeyFile::findGroup(const QByteArray &group) const
{
    const QList<int> headers = findGroups(group);
    return headers.isEmpty() ? -1 : headers.first();
}

int DesktopKeyFile::groupEnd(int header) const
{
    int end = header + 1;
    while (end < m_lines.size() && !isHeader(m_lines.at(end).content))
        ++end;
    return end;
}

QByteArray DesktopKeyFile::newLineEnd() const
{
    // Added lines follow the first line end found in the file, so a CR LF file gets CR LF; a file
    // without line ends gets "\n".
    for (const Line &line : m_lines) {
        if (!line.end.isEmpty())
            return line.end;
    }
    return QByteArrayLiteral("\n");
}

std::optional<QByteArray> DesktopKeyFile::value(const QByteArray &group, const QByteArray &key) const
{
    std::optional<QByteArray> found;
    // The search runs on after a match, so that a later line, or a later group of the same name,
    // overrides an earlier one.
    for (const int header : findGroups(group)) {
        const int end = groupEnd(header);
        for (int i = header + 1; i < end; ++i) {
            const QByteArray &content = m_lines.at(i).content;
            // Cut at the first "=", so "Exec=app --x=1" gives "app --x=1".
            if (keyOf(content) == key)
                found = content.mid(content.indexOf('=') + 1).trimmed();
        }
    }
    return found;
}

void DesktopKeyFile::setValue(const QByteArray &group, const QByteArray &key, const QByteArray &value)
{
    const QByteArray line = key + '=' + value;
    const QByteArray lineEnd = newLineEnd();
    int header = findGroup(group);
    if (header < 0) {
        // A new group at the end, after a blank line when the file has lines.
        if (!m_lines.isEmpty()) {
            Line &last = m_lines.last();
            // Without a line end on the old last line, the new header would be glued to it.
            if (last.end.isEmpty())
                last.end = lineEnd;
            if (!last.content.trimmed().isEmpty() || isHeader(last.content))
                m_lines.append(Line { QByteArray(), lineEnd });
        }
        m_lines.append(Line { '[' + group + ']', lineEnd });
        m_lines.append(Line { line, lineEnd });
        return;
    }
    bool replaced = false;
    // Every duplicate gets the value, so the result is the same whichever of the lines a reader
    // counts.
    for (const int each : findGroups(group)) {
        const int eachEnd = groupEnd(each);
        for (int i = each + 1; i < eachEnd; ++i) {
            if (keyOf(m_lines.at(i).content) == key) {
                // Only the content changes and the line keeps its own end. The loop starts after a
                // header, so it never reaches the file's first line, where a byte-order mark would
                // be.
                m_lines[i].content = line;
                replaced = true;
            }
        }
    }
    if (replaced)
        return;
    const int end = groupEnd(header);
    // After the group's last line that is not blank, before the blank lines that close it.
    int at = end;
    // With the header at 0, "A=1" at 1, a blank line at 2 and the next header at 3, `at` goes from
    // 3 to 2 and the new line lands right after "A=1". In a group without keys it stops just below
    // the header.
    while (at > header + 1 && m_lines.at(at - 1).content.trimmed().isEmpty())
        --at;
    // The line before the new one may be the file's last and have no line end yet.
    if (m_lines.at(at - 1).end.isEmpty())
        m_lines[at - 1].end = lineEnd;
    m_lines.insert(at, Line { line, lineEnd });
}

QByteArray DesktopKeyFile::text() const
{
    QByteArray out;
    for (const Line &line : m_lines)
        out += line.content + line.end;
    return out;
}

} // namespace qv
