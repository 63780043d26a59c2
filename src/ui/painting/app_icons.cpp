/*
 * Maps free text to picture paths under assets/images/. The lookups for status, device, system,
 * browser and channel each end in a fallback picture, so unknown text still yields a path. Paths
 * carry no ":/" prefix; packagedOrNa() adds it only to look in the resources. flag() and
 * flagByPhone() build a path without checking that the file exists, and the two flagPicture
 * functions add that check.
 */
#include "ui/painting/app_icons.h"

#include "ui/phone_number_mask.h"

#include <QFile>
#include <QRegularExpression>

namespace qv {

namespace {
const QString images = QStringLiteral("assets/images/");

QString picture(const QString &key)
{
    return images + key + QStringLiteral(".svg");
}
} // namespace

// The name goes into the path as it is, with no lower-casing and no fallback, so it must match the
// file name exactly.
QString AppIcons::popupMenuIcon(const QString &name)
{
    return images + QStringLiteral("popup_menu_icons/") + name + QStringLiteral(".svg");
}

QString AppIcons::na()
{
    return picture(QStringLiteral("na"));
}

QString AppIcons::flag(const QString &code)
{
    // Only the lower-case "n/a" the service writes means "no country"; any other text is
    // taken for a country code.
    if (code.isEmpty() || code == QLatin1String("n/a"))
        return na();
    return images + QStringLiteral("flags/") + code.toLower() + QStringLiteral(".svg");
}

QString AppIcons::flagByPhone(const QString &phone)
{
    const PhoneNumberMaskResult result = PhoneNumberMask::apply(phone);
    // A number without a known country gives an empty code, which flag() turns into "na".
    return flag(result.countryCode.value_or(QString()).toLower());
}

QString AppIcons::packagedOrNa(const QString &picture)
{
    return QFile::exists(QStringLiteral(":/") + picture) ? picture : na();
}

QString AppIcons::flagPicture(const QString &code)
{
    return packagedOrNa(flag(code));
}

QString AppIcons::flagPictureByPhone(const QString &phone)
{
    return packagedOrNa(flagByPhone(phone));
}

QString AppIcons::callStatusKey(const QString &status)
{
    static const QRegularExpression runs(QStringLiteral("[- ]+"));
    static const QStringList known { "answered", "busy", "calling", "client_no_answer", "failed",
        "failed_forbidden_destination", "in_progress", "incoming", "internal", "no_answer", "no_extension",
        "no_forward", "outgoing", "proper", "repeated", "voicemail" };
    // A run of hyphens and blanks becomes one underscore: "No - Answer" gives "no_answer". A
    // leading blank is turned into an underscore too, so " busy" is not recognised.
    const QString key = QString(status).replace(runs, QStringLiteral("_")).toLower();
    return known.contains(key) ? key : QStringLiteral("wrong_extension");
}

QString AppIcons::callStatus(const QString &status)
{
    return images + QStringLiteral("call_statuses_and_types/") + callStatusKey(status)
        + QStringLiteral(".svg");
}

QString AppIcons::device(const QString &type)
{
    // The whole word must match here, unlike the prefix tests of os() and browser().
    const QString key = type.toLower();
    if (key == QLatin1String("desktop") || key == QLatin1String("mobile") || key == QLatin1String("tablet"))
        return picture(key);
    return na();
}

QString AppIcons::os(const QString &name)
{
    const QString lower = name.toLower();
    // Testing only the beginning lets version text through: "Windows 10" gives "windows". Two
    // prefixes lead to the one "mac" picture.
    const QList<QPair<QString, QString>> prefixes { { "windows", "windows" }, { "mac", "mac" },
        { "os x", "mac" }, { "android", "android" }, { "ios", "ios" }, { "linux", "linux" } };
    for (const auto &[prefix, key] : prefixes) {
        if (lower.startsWith(prefix))
            return picture(key);
    }
    return na();
}

QString AppIcons::browser(const QString &name)
{
    const QString lower = name.toLower();
    // Only the beginning counts, so a name with another word in front, such as "Mobile Safari",
    // ends at "na".
    const QList<QPair<QString, QString>> prefixes { { "chrome", "chrome" }, { "firefox", "chrome" },
        { "opera", "opera" }, { "safari", "safari" }, { "edge", "edge" }, { "ie", "ie" } };
    for (const auto &[prefix, key] : prefixes) {
        if (lower.startsWith(prefix))
            return picture(key);
    }
    return na();
}

QString AppIcons::messenger(const QString &channel)
{
    const QString lower = channel.toLower();
    // Kept for every channel not listed below, including an empty one.
    QString key = QStringLiteral("chat");
    if (lower == QLatin1String("facebookmessenger"))
        key = QStringLiteral("facebook_messenger");
    else if (lower == QLatin1String("viber") || lower == QLatin1String("telegram")
        || lower == QLatin1String("sms"))
        key = lower;
    return images + QStringLiteral("chat/") + key + QStringLiteral(".svg");
}

QString AppIcons::glyph(int codePoint)
{
    // Makes a single UTF-16 unit, which fits the Glyph values (0xE800 to 0xE81B). A code point
    // above 0xFFFF would lose its upper bits.
    return QString(QChar(char16_t(codePoint)));
}

} // namespace qv
