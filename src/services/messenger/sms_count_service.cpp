/*
 * Counts what an SMS text is billed and how many segments it takes. Both counts first ask whether
 * the whole text fits the GSM alphabet, which decides if extension characters cost double and
 * which pair of segment sizes applies.
 */
#include "services/messenger/sms_count_service.h"

namespace qv {

namespace {

// Escaping each character keeps ], ^, - and the backslash literal once the result stands inside a
// bracket expression.
QString escapedClass(const QString &characters)
{
    QString escaped;
    for (const QChar c : characters)
        escaped += QRegularExpression::escape(QString(c));
    return escaped;
}

} // namespace

const QString &SMSCountService::basicCharacters()
{
    // In the order of the alphabet; position 0x09 is the capital Ç only, 0x1B (escape) is left out.
    static const QString set
        = QStringLiteral("@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
                         "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà");
    return set;
}

const QString &SMSCountService::extensionCharacters()
{
    static const QString set = QStringLiteral("^{}\\[~]|€");
    return set;
}

SMSCountService::SMSCountService()
    : m_basicText(QStringLiteral("^[%1]*$").arg(escapedClass(basicCharacters())))
    , m_extension(QStringLiteral("[%1]").arg(escapedClass(extensionCharacters())))
    , m_foreign(
          QStringLiteral("[^%1%2]").arg(escapedClass(basicCharacters()), escapedClass(extensionCharacters())))
{ }

bool SMSCountService::containsNonGsmCharacters(const QString &text) const
{
    return m_foreign.match(text).hasMatch();
}

bool SMSCountService::isGsmCompatible(const QString &text) const
{
    // A purely basic text passes the first pattern, and one with an extension character passes the
    // second; the foreign check then refuses a mix such as a euro sign beside a Chinese character.
    if (m_basicText.match(text).hasMatch() || m_extension.match(text).hasMatch())
        return !containsNonGsmCharacters(text);
    return false;
}

int SMSCountService::textCount(const QString &text) const
{
    if (text.isEmpty())
        return 0;
    if (!isGsmCompatible(text))
        return int(text.size());
    int count = int(text.size());
    for (const QChar c : text) {
        if (extensionCharacters().contains(c))
            ++count;
    }
    return count;
}

int SMSCountService::smsCount(const QString &text) const
{
    if (text.isEmpty())
        return 0;
    const int n = textCount(text);
    int capacity = 0;
    if (isGsmCompatible(text))
        capacity = n <= gsmSingleSegment ? gsmSingleSegment : gsmConcatenatedSegment;
    else
        capacity = n <= ucs2SingleSegment ? ucs2SingleSegment : ucs2ConcatenatedSegment;
    // Rounds up: 160 GSM characters give 319 / 160 = 1 segment, 161 give (161 + 152) / 153 = 2.
    return (n + capacity - 1) / capacity;
}

} // namespace qv
