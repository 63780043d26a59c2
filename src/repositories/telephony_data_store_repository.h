#pragma once

#include "models/calls/telephony_data.h"

#include <QHash>
#include <QString>

#include <optional>

namespace qv {

class ContactBookRepository;

/**
 * @brief What is known about the remote numbers of the calls of this run, kept in memory and
 * found by a key that ignores the number's formatting.
 */
class TelephonyDataStoreRepository
{
public:
    explicit TelephonyDataStoreRepository(ContactBookRepository *contactBook);

    /// The contact book looked up at creation; null when there was none.
    ContactBookRepository *contactBook() const { return m_contactBook; }

    /// What is kept for `numberOrName`, or a placeholder named after it (the cleared number,
    /// its leading "+" kept, for a number; "" for none). Never fails.
    TelephonyData getTelephonyData(const std::optional<QString> &numberOrName) const;
    /// Keeps `data` for `numberOrName` (replacing what was kept under the same key).
    void setTelephonyData(const QString &numberOrName, const TelephonyData &data);

    /// The map key of a number, a SIP address or a name.
    static QString keyOf(const QString &numberOrName);
    /// The number without its formatting, or none when the text is not a phone number.
    static std::optional<QString> clearedNumber(const QString &text);

private:
    ContactBookRepository *m_contactBook = nullptr;
    QHash<QString, TelephonyData> m_data;
};

} // namespace qv
