#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

/// One row of the country table: name, ISO code, dialling code, alternative codes, mask.
struct PhoneNumberMaskCountry
{
    QString name;
    QString countryCode; ///< ISO 3166-1 alpha-2, capitals
    QString phoneCode; ///< "+" and the dialling code digits
    QStringList altPhoneCodes; ///< each "+" and digits; usually empty
    QString mask; ///< "#" stands for one digit; every other character is written as is

    bool operator==(const PhoneNumberMaskCountry &) const = default;
};

/// The outcome of formatting one number. The four country fields are all set or all absent.
struct PhoneNumberMaskResult
{
    QString phone; ///< the formatted number; always present
    std::optional<QString> countryName;
    std::optional<QString> countryCode;
    std::optional<QString> phoneCode;
    std::optional<QString> mask;

    bool hasCountry() const { return phoneCode.has_value(); }
    bool operator==(const PhoneNumberMaskResult &) const = default;
};

/**
 * @brief Writes a phone number in the display form of its country and names the country.
 *
 * The country is found from the leading digits against the packaged table
 * (":/assets/phone_masks.json"): the longest matching prefix wins, an exact dialling code
 * beats an alternative code of the same length, and table order settles the rest.
 * Stateless and thread-safe once the table is loaded; `apply` never throws.
 */
class PhoneNumberMask
{
public:
    /// Fallback mask for numbers of no known country.
    static constexpr const char *fallbackMask = "+### ### #### ####";

    /// Formats `text`; see the class description. Never throws.
    static PhoneNumberMaskResult apply(const QString &text);
    /// `text` with every character that is not an ASCII digit removed.
    static QString sanitize(const QString &text);

    /// The country table in its fixed order (loaded once, on first use).
    static const QList<PhoneNumberMaskCountry> &countries();
    /// Greatest digit count among all dialling and alternative codes of the table.
    static int longestCodeLength();
};

} // namespace qv
