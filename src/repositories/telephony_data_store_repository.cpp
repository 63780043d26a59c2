/*
 * Keeps call data in a hash, where keyOf turns a number, SIP login or name into the key for both
 * reading and writing. A write first looks for a colleague's name in the contact book, then either
 * replaces the entry or merges into it, depending on whether the resulting name passes
 * checkIsName. A read answers the stored entry or a placeholder that is not itself stored, so
 * lookups never grow the hash.
 */
#include "repositories/telephony_data_store_repository.h"

#include "app/app_logs.h"
#include "repositories/contact_book_repository.h"
#include "services/helpers/check_helper.h"
#include "services/helpers/str_helper.h"
#include "services/helpers/transformer_helper.h"

namespace qv {

namespace {

const char kWho[] = "TelephonyDataStoreRepository";

} // namespace

TelephonyDataStoreRepository::TelephonyDataStoreRepository(ContactBookRepository *contactBook)
    : m_contactBookRepository(contactBook)
{
    // With a null repository the source stays empty, which colleagueName tests before calling it.
    // The lambda keeps the raw pointer, so the repository must stay alive for as long as data is
    // stored here.
    if (contactBook)
        m_contactBook = [contactBook] { return contactBook->cachedContactBook(); };
}

TelephonyDataStoreRepository::TelephonyDataStoreRepository(ContactBookSource contactBook)
    : m_contactBook(std::move(contactBook))
{ }

bool TelephonyDataStoreRepository::isOwnKeyName(const QString &text)
{
    // The SIP check overrides the name check: text that passes both is keyed by its user part, not
    // by itself.
    return checkIsName(text) && !checkNumberIsSip(text);
}

QString TelephonyDataStoreRepository::cleanedForKey(const QString &number)
{
    return checkNumberIsSip(number) ? number : TransformerHelper::clearedPhoneNumber(number);
}

QString TelephonyDataStoreRepository::keyOf(const QString &number)
{
    if (isOwnKeyName(number))
        return number;
    const QString cleaned = cleanedForKey(number);
    // Tested before the length rule, so that a login of five characters or fewer is also keyed by
    // its user part.
    if (checkNumberIsSip(cleaned))
        return StrHelper::getSipUsername(cleaned);
    // A leading plus counts towards the length: "+1234" is kept whole, while "+12345" goes on and
    // becomes "12345".
    if (cleaned.size() <= 5)
        return cleaned;
    // For example, "+12025550123" loses its plus and is cut to "025550123", the same key that
    // "2025550123" gives.
    QString digits = cleaned;
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    // Numbers of 6 to 8 digits (short service and internal numbers) are keyed by their
    // digits: the last-nine rule cannot take them.
    return digits.size() < 9 ? digits : StrHelper::extractNineDigits(digits);
}

TelephonyData TelephonyDataStoreRepository::getTelephonyData(const std::optional<QString> &number) const
{
    if (!number || number->isEmpty())
        return TelephonyData::dummy(QString());
    try {
        const auto found = m_data.constFind(keyOf(*number));
        if (found != m_data.constEnd())
            return *found;
        return TelephonyData::dummy(isOwnKeyName(*number) ? *number : cleanedForKey(*number));
    } catch (const std::exception &error) {
        log.e(kWho, QStringLiteral("getTelephonyData: number: ") + *number, LogError::withStack(error));
        return TelephonyData::dummy(*number);
    }
}

std::optional<QString> TelephonyDataStoreRepository::colleagueName(const QString &cleaned) const
{
    if (!m_contactBook)
        return std::nullopt;
    // A failing lookup costs only the colleague's name: the exception ends here and
    // setTelephonyData still stores its data.
    try {
        const std::optional<ContactBook> book = m_contactBook();
        if (!book)
            return std::nullopt;
        // A login of up to five characters falls to the extension branch. A longer number that is
        // no login fits neither branch and gets no colleague name.
        if (cleaned.size() > 5 && checkNumberIsSip(cleaned)) {
            const QString user = StrHelper::getSipUsername(cleaned);
            if (const auto employee = book->getEmployeeBySipName(user)) {
                log.d(kWho,
                    QStringLiteral("setTelephonyData: found employee name: ") + employee->fio()
                        + QStringLiteral(" for SIP: ") + user);
                return employee->fio();
            }
        } else if (cleaned.size() <= 5) {
            if (const auto employee = book->getEmployeeByExtensionNumber(cleaned)) {
                log.d(kWho,
                    QStringLiteral("setTelephonyData: found employee name: ") + employee->fio()
                        + QStringLiteral(" for extension: ") + cleaned);
                return employee->fio();
            }
        }
    } catch (const std::exception &error) {
        log.w(kWho, QStringLiteral("setTelephonyData: failed to lookup employee for: ") + cleaned,
            LogError(error));
    }
    return std::nullopt;
}

void TelephonyDataStoreRepository::setTelephonyData(const QString &number, const TelephonyData &data)
{
    log.d(kWho,
        QStringLiteral("setTelephonyData: number:") + number + QStringLiteral(" name:") + data.name()
            + QStringLiteral(" clientId:") + data.clientId());
    try {
        if (isOwnKeyName(number)) {
            m_data.insert(number, data);
            return;
        }
        const QString cleaned = cleanedForKey(number);
        const QString key = keyOf(number);
        TelephonyData given = data;
        // Done before the name test below, because a colleague's name can turn what would be a
        // merge into a replacement.
        if (const auto colleague = colleagueName(cleaned))
            given = given.copyWith(*colleague);
        if (checkIsName(given.name())) {
            m_data.insert(key, given);
            return;
        }
        // The given name failed the test, so it is dropped on this path. Everything needed from
        // the existing entry is copied into fields before the insert, which may invalidate the
        // iterator.
        const auto existing = m_data.constFind(key);
        const bool known = existing != m_data.constEnd();
        TelephonyData::Fields fields;
        fields.clientId = given.clientId();
        fields.from = given.from();
        fields.to = given.to();
        if (known)
            fields.name = existing->name();
        else
            fields.name = number.startsWith(QLatin1Char('+')) ? number : cleaned;
        fields.organizations = known ? existing->organizations() : std::nullopt;
        // A stored contact id wins; the given one only fills a gap.
        fields.contactId = known && existing->contactId() ? existing->contactId() : given.contactId();
        m_data.insert(key, TelephonyData(std::move(fields)));
    } catch (const std::exception &error) {
        log.e(kWho, QStringLiteral("setTelephonyData: number: ") + number, LogError::withStack(error));
    }
}

void TelephonyDataStoreRepository::clear()
{
    log.d(kWho, QStringLiteral("clear"));
    m_data = {};
}

} // namespace qv
