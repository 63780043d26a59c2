#pragma once

#include "models/calls/telephony_data.h"
#include "models/contact_book/contact_book.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

class ContactBookRepository;

/**
 * @brief What is known about the remote numbers of the calls of this run (visitor client id,
 * the line it came from or was dialled to, a display name, organisations, the mini-CRM
 * contact), kept in memory and found by a key that ignores the number's formatting.
 *
 * Keys: a name-like text (it holds a letter and does not start with a Latin letter) is its
 * own key; a SIP login (it starts with a Latin letter) is keyed by its user part; a number
 * is cleaned (digits, a leading "+") and keyed by itself up to 5 characters (an extension),
 * by its digits from 6 to 8 characters and by its last nine digits beyond, so that the same
 * number with and without its country code shares one entry. Colleagues' extensions and SIP
 * logins are named from the cached contact book when data is stored.
 *
 * Used on the Qt thread only; no operation fails: a failure is logged and reads answer a
 * placeholder named after the number.
 */
class TelephonyDataStoreRepository
{
public:
    /// The contact book as it is cached now (none before it was first loaded).
    using ContactBookSource = std::function<std::optional<ContactBook>()>;

    explicit TelephonyDataStoreRepository(ContactBookRepository *contactBook);
    explicit TelephonyDataStoreRepository(ContactBookSource contactBook);

    /// The contact book looked up at creation; null when there was none.
    ContactBookRepository *contactBook() const { return m_contactBookRepository; }

    /// What is kept for `number`, or a placeholder named after it (the text as given for a
    /// name, the cleaned number otherwise; "" for none).
    TelephonyData getTelephonyData(const std::optional<QString> &number) const;
    /// Keeps `data` for `number`: data named with a name replaces the entry; data named with
    /// a number keeps the entry's name, organisations and contact and takes the new client
    /// id, from and to.
    void setTelephonyData(const QString &number, const TelephonyData &data);
    /// Forgets everything (the telephony controller closes).
    void clear();

    int size() const { return int(m_data.size()); }

    /// The map key of a number, a SIP address or a name.
    static QString keyOf(const QString &number);

private:
    /// The cleaned form the key rule works on (a SIP login stays as it is).
    static QString cleanedForKey(const QString &number);
    static bool isOwnKeyName(const QString &text);
    /// The colleague's name for an extension or a SIP login, when the contact book knows it.
    std::optional<QString> colleagueName(const QString &cleaned) const;

    ContactBookRepository *m_contactBookRepository = nullptr;
    ContactBookSource m_contactBook;
    QHash<QString, TelephonyData> m_data;
};

} // namespace qv
