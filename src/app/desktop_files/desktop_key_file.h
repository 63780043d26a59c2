#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace qv {

/**
 * @brief A desktop key file (a .desktop entry, mimeapps.list) edited byte for byte: groups
 * ("[Default Applications]"), "Key=Value" lines, comments and blank lines.
 *
 * Only the lines of the keys that setValue() names change; every other byte (other groups
 * and keys, comments, translations, text in any encoding, CR LF line ends, a byte-order
 * mark, a last line without its line end) stays as it was. Keys are compared as written
 * (spaces around them and around "=" are allowed). As the desktop reads such files (GLib's
 * key-file reader), groups of one name are one group and a key's last line counts: a
 * second "[Default Applications]" further down is read too, and wins.
 */
class DesktopKeyFile
{
public:
    explicit DesktopKeyFile(const QByteArray &text = {});

    /// The value of `key` in `group` (its last line in any group of that name), spaces
    /// around it removed.
    std::optional<QByteArray> value(const QByteArray &group, const QByteArray &key) const;
    /// Gives every line of `key` in every group of that name the value; without one, adds a
    /// line after the first such group's last key; without the group, adds the group at the
    /// end of the file.
    void setValue(const QByteArray &group, const QByteArray &key, const QByteArray &value);
    /// The whole file.
    QByteArray text() const;

private:
    struct Line
    {
        QByteArray content; ///< without its line end
        QByteArray end; ///< "\n", "\r\n" or nothing (the last line)
    };

    /// Index of the header of `group`, or -1.
    int findGroup(const QByteArray &group) const;
    /// The headers of every group of that name, in file order.
    QList<int> findGroups(const QByteArray &group) const;
    /// Index one past the group's last line (the next header or the end).
    int groupEnd(int header) const;
    static QByteArray keyOf(const QByteArray &content);
    QByteArray newLineEnd() const;

    QList<Line> m_lines;
};

} // namespace qv
