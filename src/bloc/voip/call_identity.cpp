/*
 * Works out under which id and number a SIP call is listed. Both lookups try their sources in a
 * fixed order and clean each text from the far end before testing it for emptiness, so a value
 * made of invisible characters counts as missing.
 */
#include "bloc/voip/call_identity.h"

#include "sip/sip_user_agent.h"

#include <QCoreApplication>

namespace qv {

QString withoutControlCharacters(const QString &text, bool keepLineBreaks)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control) {
            // Carriage returns go even when line breaks are kept: "a\r\nb" becomes "a\nb", or "ab"
            // without the flag.
            if (keepLineBreaks && (c == QLatin1Char('\n') || c == QLatin1Char('\t')))
                clean.append(c);
            continue;
        }
        // Bidirectional overrides and other invisible formatting can make a name read as
        // another one.
        if (category == QChar::Other_Format)
            continue;
        clean.append(c);
    }
    return clean;
}

QString callIdOf(const SipCall &call, const CallList &listed)
{
    if (const auto unique = call.initialHeader("X-Uniqueid")) {
        const QString id = withoutControlCharacters(*unique).trimmed();
        if (!id.isEmpty())
            return id;
    }
    const QString sipCallId = withoutControlCharacters(call.callId());
    if (!sipCallId.isEmpty())
        return sipCallId;
    // Neither header nor Call-ID: the object's address, made unique among the listed calls.
    QString id = QString::number(quintptr(&call));
    // If "4096" is already listed, the id becomes "40961", then "409611", until it is free.
    while (listed.contains(id))
        id += QLatin1Char('1');
    return id;
}

QString callNumberOf(const SipCall &call, const QString &id, const CallList &listed)
{
    // A call that is already listed keeps its number, whatever its headers say now.
    if (const ExtendedCall *known = listed.find(id))
        return known->number();
    const QString user = withoutControlCharacters(call.remoteUser()).trimmed();
    if (!user.isEmpty())
        return user;
    const QString name = withoutControlCharacters(call.remoteDisplayName()).trimmed();
    if (!name.isEmpty())
        return name;
    return QCoreApplication::translate("qv", "Unknown");
}

} // namespace qv
