#pragma once

#include "services/helpers/phone_number_mask.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qv {

/// QML face of PhoneNumberMask: `PhoneMask.format(text)` and `PhoneMask.apply(text)`.
class PhoneNumberMaskQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PhoneMask)
    QML_SINGLETON
public:
    using QObject::QObject;

    /// The formatted number alone.
    Q_INVOKABLE QString format(const QString &text) const;
    /// {phone, countryName, countryCode, phoneCode, mask}; the country keys only when known.
    Q_INVOKABLE QVariantMap apply(const QString &text) const;
    Q_INVOKABLE QString sanitize(const QString &text) const;
};

} // namespace qv
