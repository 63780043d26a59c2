#pragma once

#include <QRegularExpression>
#include <QString>

namespace qv {

/**
 * @brief What an SMS text costs: billed characters and concatenated segments.
 *
 * A text that fits the GSM 03.38 default alphabet (with its extension table, whose
 * characters are billed twice: escape plus code) travels 7-bit: 160 characters in one
 * segment, 153 per segment when split. Any other text travels UCS-2: 70, or 67 per segment.
 * Lengths are UTF-16 code units, so a character outside the Basic Multilingual Plane (most
 * emoji) counts twice. More than six segments exceed what the service sends.
 *
 * The patterns are compiled once per counter: the chat input asks on every keystroke.
 */
class SMSCountService
{
public:
    static constexpr int gsmSingleSegment = 160;
    static constexpr int gsmConcatenatedSegment = 153;
    static constexpr int ucs2SingleSegment = 70;
    static constexpr int ucs2ConcatenatedSegment = 67;
    static constexpr int segmentLimit = 6;

    SMSCountService();

    /// The billed characters (0 for the empty text).
    int textCount(const QString &text) const;
    /// The number of segments (0 for the empty text).
    int smsCount(const QString &text) const;
    /// True above six segments.
    bool isSmsLimitExceeded(const QString &text) const { return smsCount(text) > segmentLimit; }
    /// True when every character is of the GSM default alphabet or its extension table.
    bool isGsmCompatible(const QString &text) const;

    /// The GSM 03.38 default alphabet without the escape code (127 characters).
    static const QString &basicCharacters();
    /// The extension table without its form feed.
    static const QString &extensionCharacters();

private:
    bool containsNonGsmCharacters(const QString &text) const;

    QRegularExpression m_basicText;
    QRegularExpression m_extension;
    QRegularExpression m_foreign;
};

} // namespace qv
