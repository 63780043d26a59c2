#pragma once

#include <QString>

#include <stdexcept>

namespace qv {

/**
 * @brief An error text for the agent, optionally followed by a support link.
 *
 * `text` is an English sentence used as translation key, or any other error text.
 * It can be thrown; compared by identity only (no equality of its own).
 */
class TranslatableError : public std::runtime_error
{
public:
    explicit TranslatableError(const QString &text, bool showSupportLink = false);

    const QString &text() const { return m_text; }
    /// The translated text is followed by a link with the translated word "support".
    bool showSupportLink() const { return m_showSupportLink; }

    /// The text in the current language (the text itself when the catalogue has no entry).
    QString translated() const;

private:
    QString m_text;
    bool m_showSupportLink = false;
};

} // namespace qv
