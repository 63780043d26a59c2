#include "repositories/telephony_data_store_repository.h"

#include "app/app_logs.h"
#include "services/helpers/transformer_helper.h"

namespace qv {

namespace {

/// The user part of "sip:user@host" or "user@host"; none for a text that is no SIP address.
std::optional<QString> sipUser(const QString &text)
{
    QString rest = text.trimmed();
    const bool scheme = rest.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive)
        || rest.startsWith(QLatin1String("sips:"), Qt::CaseInsensitive);
    if (scheme)
        rest = rest.mid(rest.indexOf(QLatin1Char(':')) + 1);
    const qsizetype at = rest.indexOf(QLatin1Char('@'));
    if (at < 0)
        return scheme ? std::optional<QString>(rest) : std::nullopt;
    return rest.left(at);
}

} // namespace

TelephonyDataStoreRepository::TelephonyDataStoreRepository(ContactBookRepository *contactBook)
    : m_contactBook(contactBook)
{ }

std::optional<QString> TelephonyDataStoreRepository::clearedNumber(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
        else if (c != QLatin1Char('+') && c != QLatin1Char(' ') && c != QLatin1Char('-')
            && c != QLatin1Char('(') && c != QLatin1Char(')') && c != QLatin1Char('.'))
            return std::nullopt;
    }
    if (digits.isEmpty())
        return std::nullopt;
    return digits;
}

QString TelephonyDataStoreRepository::keyOf(const QString &numberOrName)
{
    if (const auto user = sipUser(numberOrName))
        return *user;
    const auto number = clearedNumber(numberOrName);
    if (!number)
        return numberOrName;
    return number->size() <= 5 ? *number : number->right(9);
}

TelephonyData TelephonyDataStoreRepository::getTelephonyData(const std::optional<QString> &numberOrName) const
{
    if (!numberOrName || numberOrName->isEmpty())
        return TelephonyData::dummy(QString());
    try {
        const auto found = m_data.constFind(keyOf(*numberOrName));
        if (found != m_data.constEnd())
            return *found;
        // A number's placeholder is named by the number cleared of its formatting, with its
        // leading "+" kept, as the number is shown everywhere else.
        if (clearedNumber(*numberOrName))
            return TelephonyData::dummy(TransformerHelper::clearedPhoneNumber(*numberOrName));
        return TelephonyData::dummy(*numberOrName);
    } catch (const std::exception &e) {
        log.e("TelephonyDataStoreRepository", QStringLiteral("getTelephonyData"), LogError(e));
        return TelephonyData::dummy(*numberOrName);
    }
}

void TelephonyDataStoreRepository::setTelephonyData(const QString &numberOrName, const TelephonyData &data)
{
    m_data.insert(keyOf(numberOrName), data);
}

} // namespace qv
