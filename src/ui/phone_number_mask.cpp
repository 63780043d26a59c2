/*
 * Hands text from QML to PhoneNumberMask and turns the result into what QML can hold: a plain
 * string, or a map that has the country keys only when a country was recognised.
 */
#include "ui/phone_number_mask.h"

namespace qv {

QString PhoneNumberMaskQml::format(const QString &text) const
{
    return PhoneNumberMask::apply(text).phone;
}

QVariantMap PhoneNumberMaskQml::apply(const QString &text) const
{
    const PhoneNumberMaskResult result = PhoneNumberMask::apply(text);
    QVariantMap map { { QStringLiteral("phone"), result.phone } };
    // The four country fields are dereferenced without a test of their own; this one condition
    // stands for all of them.
    if (result.hasCountry()) {
        map.insert(QStringLiteral("countryName"), *result.countryName);
        map.insert(QStringLiteral("countryCode"), *result.countryCode);
        map.insert(QStringLiteral("phoneCode"), *result.phoneCode);
        map.insert(QStringLiteral("mask"), *result.mask);
    }
    return map;
}

QString PhoneNumberMaskQml::sanitize(const QString &text) const
{
    return PhoneNumberMask::sanitize(text);
}

} // namespace qv
