#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief Turns the values that the service sends as text (call status, device, operating
 * system, browser, channel, country) into the packaged picture files.
 *
 * Every function returns a resource path under "assets/images/"; QML draws it with
 * `SvgPicture` or the `AppIcon` component. QML reaches the same rules as `AppIcons`.
 */
class AppIcons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString popupMenuIcon(const QString &name);
    Q_INVOKABLE static QString na();
    /// Flag of an ISO country code: "flags/" + the code in lower case; "na" for an empty code
    /// and for exactly "n/a" (an upper-case "N/A" is looked up as a flag like any code).
    static QString flag(const QString &code);
    /// Flag of the country of a phone number (through PhoneNumberMask).
    static QString flagByPhone(const QString &phone);
    /// What a view draws for a country: its flag when one is packaged, otherwise "na" (few
    /// countries' flags are among the assets).
    Q_INVOKABLE static QString flagPicture(const QString &code);
    Q_INVOKABLE static QString flagPictureByPhone(const QString &phone);
    /// `picture` when it is among the packaged assets, otherwise "na".
    static QString packagedOrNa(const QString &picture);
    Q_INVOKABLE static QString callStatusKey(const QString &status);
    Q_INVOKABLE static QString callStatus(const QString &status);
    Q_INVOKABLE static QString device(const QString &type);
    Q_INVOKABLE static QString os(const QString &name);
    Q_INVOKABLE static QString browser(const QString &name);
    Q_INVOKABLE static QString messenger(const QString &channel);

    /// Code points of the "QEVIcons" font.
    enum Glyph {
        Attach = 0xE800,
        Audio = 0xE801,
        Download = 0xE802,
        OstrelSettings = 0xE804,
        Image = 0xE805,
        Send = 0xE806,
        Video = 0xE807,
        Gallery = 0xE808,
        Upload = 0xE80A,
        Processing = 0xE80B,
        Failed = 0xE80C,
        MediaSettings = 0xE80D,
        Templates = 0xE80E,
        PowerDialerSettings = 0xE80F,
        Files = 0xE810,
        File = 0xE811,
        ApplicationSettings = 0xE812,
        NotificationsSettings = 0xE813,
        About = 0xE814,
        CallHistorySettings = 0xE815,
        VoipSettings = 0xE816,
        Support = 0xE817,
        Crm = 0xE818,
        SmsNumber = 0xE819,
        CallerRoute = 0xE81B,
    };
    Q_ENUM(Glyph)
    /// The glyph as text, for a Text item with font.family "QEVIcons".
    Q_INVOKABLE static QString glyph(int codePoint);
};

} // namespace qv
