#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace qv {

/**
 * @brief Finds the e-mail addresses, web addresses and phone numbers in a message text, in
 * time linear in the text.
 *
 * The finds are those of the chat's three link patterns joined into one alternation
 * (e-mail | web | phone), searched leftmost-first with Unicode word, digit and space classes
 * and case-insensitive letters, each find then named by the first of the three patterns that
 * matches anywhere inside it (e-mail, then web, then phone):
 *
 *   - e-mail: `\b[\w\.-]+@[\w\.-]+\.\w{2,4}\b`
 *   - web: `\b((https?:\/\/)?(www\.)?([\w\-]+\.)+(com|net|...|zw)\b([\/?][^\s<>"']*)?)` with
 *     the chat's list of 298 endings
 *   - phone: `(\+?( |-|\.)?\d{1,2}( |-|\.)?)?(\(?\d{3}\)?|\d{3})( |-|\.)?(\d{3}( |-|\.)?\d{4})`
 *
 * A backtracking engine needs time that grows with the square (or worse) of a hostile text
 * ("1.1.1.1...", "www.a.a.a..."); this scanner reads the text once into runs of word, label
 * and address characters and answers each start position from them, so 100 KB take about a
 * millisecond. A text that is not valid UTF-16 is read with each lone surrogate as a plain
 * character, and a text of more than 256 M code units has no finds. Pure and re-entrant: it
 * may run on any thread.
 */
class LinkFinder
{
public:
    enum class Kind { email, url, phone };

    struct Link
    {
        qsizetype start = 0; ///< in UTF-16 code units of the text
        qsizetype length = 0;
        /// The pattern that names the find, or none: a find that none of the three patterns
        /// matches on its own (its start leaned on the text before it) stays plain text.
        std::optional<Kind> kind;
        bool operator==(const Link &) const = default;
    };

    /// Every find of the text, in order, none overlapping.
    static QList<Link> find(QStringView text);

    /// What a find opens: "mailto:" + address, a web address as it is when it starts with
    /// "http://" or "https://" (any case) and "http://" + address otherwise, "tel:" + number.
    static QString targetOf(Kind kind, QStringView text);
};

} // namespace qv
