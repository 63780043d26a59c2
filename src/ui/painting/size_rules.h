#pragma once

#include "ui/painting/text_style.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <optional>

namespace qv {

/**
 * @brief The width-based sizes of a view, computed from the size of the place where the
 * view is drawn (its window's content size): the context-bound form of the size rules.
 *
 * Pure functions of the width `w` (and height `h`); nothing is cached.
 */
namespace BuildContextExtension {
double smallFontSize(double w);
double mediumFontSize(double w);
double largeFontSize(double w);
double extraLargeFontSize(double w);
double iconSize(double w);
double fontSizeDialPad(double w);
double dialPadTextFontSize(double w);
double buttonSizeDialPad(double w);
double dialerWidth(double w);
/// No value at 400 and above: the standard drawer width applies.
std::optional<double> drawerWidth(double w);
double getSizeTabMenu(double w);
double modalHeight(double h);
/// Tab labels: `mediumFontSize`, weight 400, letter spacing 0.25; the colour is the tab bar's.
TextStyle getTextStyleForTabsIndicator(double w);
/// Settings titles: "Open Sans", `largeFontSize`, weight 600, black at 85 %, letter spacing 0.1.
TextStyle textStyleForSettingsTitle(double w);
/// Settings subtitles: "Open Sans", `mediumFontSize`, weight 400, black at 85 %, letter spacing 0.1.
TextStyle textStyleForSettingsSubTitle(double w);
} // namespace BuildContextExtension

/**
 * @brief The context-free size rules, colour rules and helpers of the look.
 *
 * Every function without a width argument reads the size of the main view (set by the
 * main window through setMainViewSize) anew on each call; the overloads with `w` are the
 * same rules for a given width. Only the multiplier constants are computed once.
 */
namespace styles {

/// N / 375 cut to two decimals (the first four characters of its shortest decimal text).
double pixelMultiplier(int pixels);

double multiplier8px();
double multiplier12px();
double multiplier14px();
double multiplier16px();
double multiplier18px();
double multiplier20px();
double multiplier22px();
double multiplier24px();
double multiplier30px();
double multiplier32px();
double multiplier40px();
double multiplier56px();
double multiplier315px();

void setMainViewSize(const QSizeF &size);
QSizeF displaySize();
double displayWidth();

double getFontSizeSmall(double w);
double getFontSizeMedium(double w);
double getFontSizeLarge(double w);
double getFontSizeExtraLarge(double w);
double getSizeIconSize(double w);
double getSizeCallingBtn(double w);
double getSizeTileTitle(double w);
double getDividerHeight(double w);
double getCrmBtnPadding(double w);
double getDialerPadding(double w);
double getDialerHorizontalPadding(double w);
double getDialPadRowWidth(double w);
int getEllipsisLinkLength(double w);
int getEllipsisFullName(double w);
int getEllipsisCallStatusLength(double w);
int getEllipsisContactLength(double w);
int getEllipsisLengthFile(double w);

inline double getFontSizeSmall()
{
    return getFontSizeSmall(displayWidth());
}
inline double getFontSizeMedium()
{
    return getFontSizeMedium(displayWidth());
}
inline double getFontSizeLarge()
{
    return getFontSizeLarge(displayWidth());
}
inline double getFontSizeExtraLarge()
{
    return getFontSizeExtraLarge(displayWidth());
}
inline double getSizeIconSize()
{
    return getSizeIconSize(displayWidth());
}
inline double getSizeCallingBtn()
{
    return getSizeCallingBtn(displayWidth());
}
inline double getSizeTileTitle()
{
    return getSizeTileTitle(displayWidth());
}
inline double getDividerHeight()
{
    return getDividerHeight(displayWidth());
}
inline double getCrmBtnPadding()
{
    return getCrmBtnPadding(displayWidth());
}
inline double getDialerPadding()
{
    return getDialerPadding(displayWidth());
}
inline double getDialerHorizontalPadding()
{
    return getDialerHorizontalPadding(displayWidth());
}
inline double getDialPadRowWidth()
{
    return getDialPadRowWidth(displayWidth());
}
inline int getEllipsisLinkLength()
{
    return getEllipsisLinkLength(displayWidth());
}
inline int getEllipsisFullName()
{
    return getEllipsisFullName(displayWidth());
}
inline int getEllipsisCallStatusLength()
{
    return getEllipsisCallStatusLength(displayWidth());
}
inline int getEllipsisContactLength()
{
    return getEllipsisContactLength(displayWidth());
}
inline int getEllipsisLengthFile()
{
    return getEllipsisLengthFile(displayWidth());
}

/// Labels of settings buttons: white "Open Sans", `getFontSizeMedium`, weight 400, letter spacing 0.1.
TextStyle getTextStyleForSettingsBtn(double w);
inline TextStyle getTextStyleForSettingsBtn()
{
    return getTextStyleForSettingsBtn(displayWidth());
}

/// The last character of `text` (empty for an empty text).
QString getUserIconNumber(const QString &text);

/**
 * Background of the call screen from the status value name of the active call
 * ("progress", "connecting", ...); no value when there is no active call.
 */
QColor getScreenBgColor(const std::optional<QString> &activeCallStatus);
/// Background of a visitor-insight cell from its untranslated label (exact match).
QColor getOstrelColor(const QString &label);

} // namespace styles
} // namespace qv
