/*
 * Computes font sizes, paddings, widths, text limits and colours, mostly from a width the caller
 * passes in. Many rules give a fixed value past a breakpoint and a share of the width before it.
 * BuildContextExtension uses plain factors, while styles uses N / 375 multipliers cut to two
 * decimals, so similar rules can differ: at width 300 the extra large font is 15 in the first and
 * 12 in the second. The only changing state is the main view size, which the width-based rules do
 * not read.
 */
#include "ui/painting/size_rules.h"

#include "ui/painting/app_colors.h"

#include <QLocale>

#include <cmath>

namespace qv {

namespace BuildContextExtension {

double smallFontSize(double w)
{
    return w >= 400 ? 12 : w * 0.03;
}

double mediumFontSize(double w)
{
    // Fixed at both ends and 3 % of the width between them: 450 gives 13.5.
    if (w <= 400)
        return 12;
    if (w >= 470)
        return 14;
    return w * 0.03;
}

double largeFontSize(double w)
{
    return w >= 400 ? 16 : w * 0.04;
}
double extraLargeFontSize(double w)
{
    return w >= 400 ? 18 : w * 0.05;
}
double iconSize(double w)
{
    // Steps at the breakpoint: 399 gives 19.95 and 400 gives 22.
    return w >= 400 ? 22 : w * 0.05;
}
double fontSizeDialPad(double w)
{
    return w >= 400 ? 32 : w * 0.08;
}
double dialPadTextFontSize(double w)
{
    // The two factors make 2.6 % of the width, so 300 gives 7.8.
    return w >= 400 ? 12 : w * 0.02 * 1.3;
}

double buttonSizeDialPad(double w)
{
    if (w < 324)
        return 66;
    if (w >= 440)
        return 88;
    // Between the two fixed sizes, 350 gives 80.5.
    return w * 0.23;
}

double dialerWidth(double w)
{
    return w >= 390 ? w * 0.8 : w;
}

std::optional<double> drawerWidth(double w)
{
    if (w < 400)
        return w * 0.8;
    // No value means that no width is prescribed, so the caller must handle the empty case.
    return std::nullopt;
}

double getSizeTabMenu(double w)
{
    return w > 340 ? 30 : w * 0.08;
}
double modalHeight(double h)
{
    // A height of 710 gives 376. The result turns negative below a height of about 83.
    return h * 0.6 - 50;
}

TextStyle getTextStyleForTabsIndicator(double w)
{
    // Set field by field, so the family and colour keep TextStyle's defaults, unlike in the two
    // styles below.
    TextStyle style;
    style.size = mediumFontSize(w);
    style.weight = QFont::Normal;
    style.letterSpacing = 0.25;
    return style;
}

TextStyle textStyleForSettingsTitle(double w)
{
    return TextStyle { QStringLiteral("Open Sans"), largeFontSize(w), QFont::DemiBold, 0.1,
        QColor::fromRgba(palette::black85) };
}

TextStyle textStyleForSettingsSubTitle(double w)
{
    return TextStyle { QStringLiteral("Open Sans"), mediumFontSize(w), QFont::Normal, 0.1,
        QColor::fromRgba(palette::black85) };
}

} // namespace BuildContextExtension

namespace styles {

namespace {
// Holds until setMainViewSize() is called, so displayWidth() gives 400 before that.
QSizeF g_mainViewSize(400, 710);
} // namespace

double pixelMultiplier(int pixels)
{
    // Shortest round-trip text of N / 375, first four characters read back.
    const QString text = QString::number(pixels / 375.0, 'g', QLocale::FloatingPointShortest);
    // Four characters are "0." and two digits, so the value is cut, not rounded: 14 / 375 =
    // 0.0373... gives 0.03, and 40 / 375 = 0.1066... gives 0.1. Rounding instead would change the
    // sizes built on it.
    return text.left(4).toDouble();
}

// Each use defines one function, such as multiplier8px(), which computes its value on the first
// call and keeps it.
#define QV_MULTIPLIER(N)                                                                                     \
    double multiplier##N##px()                                                                               \
    {                                                                                                        \
        static const double value = pixelMultiplier(N);                                                      \
        return value;                                                                                        \
    }
QV_MULTIPLIER(8)
QV_MULTIPLIER(12)
QV_MULTIPLIER(14)
QV_MULTIPLIER(16)
QV_MULTIPLIER(18)
QV_MULTIPLIER(20)
QV_MULTIPLIER(22)
QV_MULTIPLIER(24)
QV_MULTIPLIER(30)
QV_MULTIPLIER(32)
QV_MULTIPLIER(40)
QV_MULTIPLIER(56)
QV_MULTIPLIER(315)
#undef QV_MULTIPLIER

void setMainViewSize(const QSizeF &size)
{
    g_mainViewSize = size;
}
QSizeF displaySize()
{
    return g_mainViewSize;
}
double displayWidth()
{
    return g_mainViewSize.width();
}

double getFontSizeSmall(double w)
{
    return w >= 400 ? 12 : w * multiplier12px();
}

double getFontSizeMedium(double w)
{
    if (w <= 400)
        return 12;
    if (w >= 470)
        return 14;
    return w * multiplier14px();
}

double getFontSizeLarge(double w)
{
    return w >= 400 ? 16 : w * multiplier16px();
}
double getFontSizeExtraLarge(double w)
{
    // The breakpoint is 450 here, not 400: 420 gives 16.8.
    return w >= 450 ? 18 : w * multiplier18px();
}
double getSizeIconSize(double w)
{
    return w >= 400 ? 22 : w * multiplier22px();
}
double getSizeCallingBtn(double w)
{
    // Grows above the breakpoint instead of below it. Both branches meet at 400, where 400 * 0.1
    // is 40.
    return w >= 400 ? w * multiplier40px() : 40;
}
double getSizeTileTitle(double w)
{
    return w >= 400 ? 56 : w * multiplier56px();
}
double getDividerHeight(double w)
{
    return w > 375 ? 16 : 8;
}
double getCrmBtnPadding(double w)
{
    return w * multiplier24px();
}
double getDialerPadding(double w)
{
    return w * multiplier22px();
}
double getDialerHorizontalPadding(double w)
{
    // The wider view takes the smaller share: 400 gives 8, while 375 gives 18.75.
    return w > 375 ? w * multiplier8px() : w * multiplier20px();
}

double getDialPadRowWidth(double w)
{
    if (w < 324)
        return 244;
    if (w >= 375)
        return 315;
    // The factor is 0.84, so 350 gives 294 and the row reaches 315 just at width 375.
    return w * multiplier315px();
}

namespace {
int integerPart(double value)
{
    // Drops the fraction instead of rounding, so a limit never exceeds its share of the width:
    // 28.8 becomes 28.
    return int(std::trunc(value));
}
} // namespace

int getEllipsisLinkLength(double w)
{
    return integerPart(w * multiplier32px());
}
int getEllipsisFullName(double w)
{
    // Steps at the breakpoint: 390 gives 23 characters and 400 gives 35.
    return w >= 400 ? 35 : integerPart(w * multiplier24px());
}
int getEllipsisCallStatusLength(double w)
{
    return w >= 400 ? 40 : integerPart(w * multiplier14px());
}
int getEllipsisContactLength(double w)
{
    return w >= 400 ? 40 : integerPart(w * multiplier30px());
}

int getEllipsisLengthFile(double w)
{
    // The share doubles from 0.03 to 0.06 at 550: 540 gives 16 and 560 gives 33.
    return w >= 550 ? integerPart(w * multiplier24px()) : integerPart(w * multiplier14px());
}

TextStyle getTextStyleForSettingsBtn(double w)
{
    return TextStyle { QStringLiteral("Open Sans"), getFontSizeMedium(w), QFont::Normal, 0.1,
        QColor::fromRgba(palette::white) };
}

QString getUserIconNumber(const QString &text)
{
    // Takes the last character whatever it is, so "User 7" gives "7".
    return text.isEmpty() ? QString() : text.right(1);
}

QColor getScreenBgColor(const std::optional<QString> &activeCallStatus)
{
    // White stands both for no call and, at the end, for a status not listed. The comparisons are
    // exact and case-sensitive.
    if (!activeCallStatus)
        return QColor(Qt::white);
    const QString &status = *activeCallStatus;
    if (status == QLatin1String("progress"))
        return QColor::fromRgba(0xFF59B75C);
    if (status == QLatin1String("connecting") || status == QLatin1String("init"))
        return QColor::fromRgba(0xFF2F80ED);
    if (status == QLatin1String("ended") || status == QLatin1String("declined")
        || status == QLatin1String("busy"))
        return QColor::fromRgba(0xFF4FA352);
    return QColor(Qt::white);
}

QColor getOstrelColor(const QString &label)
{
    if (label == QLatin1String("Visits"))
        return QColor::fromRgba(0xFFCBEFFF);
    if (label == QLatin1String("Term"))
        return QColor::fromRgba(0xFFECDDFF);
    if (label == QLatin1String("Referrer"))
        return QColor::fromRgba(0xFFFFE5A0);
    if (label == QLatin1String("Campaign"))
        return QColor::fromRgba(0xFFCBDAFF);
    if (label == QLatin1String("Source"))
        return QColor::fromRgba(0xFFFFCBF0);
    // Any other label ends here. The comparison is with the English words, so a translated label
    // would get this colour too.
    return QColor::fromRgba(0xFFBCED95);
}

} // namespace styles
} // namespace qv
