/*
 * Gives QML two ways to reach the same size rules. Styles offers them as properties tied to one
 * stored view size, all announced by a single sizeChanged signal; Sizes offers them as methods
 * that take the width or height. No property caches its value, so the order that matters is to
 * store the new size first and emit sizeChanged after it. C++ reaches Styles through instance()
 * and QML through create(), and both get the same object.
 */
#pragma once

#include "ui/painting/text_style.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// Forward declarations are enough, as create() only takes pointers to these types.
class QQmlEngine;
class QJSEngine;

namespace qv {

/**
 * @brief The size rules for QML, bound to the main view: `Styles.largeFontSize`,
 * `Styles.fontSizeMedium`, `Styles.getOstrelColor(label)`, ...
 *
 * The properties follow the size of `window` (the main window sets itself there) and
 * notify on every change of it. The context-bound rules keep their names
 * (smallFontSize, iconSize, ...); the context-free `get...` rules drop the prefix
 * (fontSizeMedium for getFontSizeMedium). One instance per process.
 */
class Styles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY sizeChanged)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY sizeChanged)

    // Context-bound rules (window size).
    Q_PROPERTY(double displayWidth READ viewWidth NOTIFY sizeChanged)
    Q_PROPERTY(double displayHeight READ viewHeight NOTIFY sizeChanged)
    Q_PROPERTY(double smallFontSize READ smallFontSize NOTIFY sizeChanged)
    Q_PROPERTY(double mediumFontSize READ mediumFontSize NOTIFY sizeChanged)
    Q_PROPERTY(double largeFontSize READ largeFontSize NOTIFY sizeChanged)
    Q_PROPERTY(double extraLargeFontSize READ extraLargeFontSize NOTIFY sizeChanged)
    Q_PROPERTY(double iconSize READ iconSize NOTIFY sizeChanged)
    Q_PROPERTY(double fontSizeDialPad READ fontSizeDialPad NOTIFY sizeChanged)
    Q_PROPERTY(double dialPadTextFontSize READ dialPadTextFontSize NOTIFY sizeChanged)
    Q_PROPERTY(double buttonSizeDialPad READ buttonSizeDialPad NOTIFY sizeChanged)
    Q_PROPERTY(double dialerWidth READ dialerWidth NOTIFY sizeChanged)
    /// undefined at 400 and above (the standard drawer width applies).
    Q_PROPERTY(QVariant drawerWidth READ drawerWidth NOTIFY sizeChanged)
    Q_PROPERTY(double sizeTabMenu READ sizeTabMenu NOTIFY sizeChanged)
    Q_PROPERTY(double modalHeight READ modalHeight NOTIFY sizeChanged)
    Q_PROPERTY(qv::TextStyle textStyleForTabsIndicator READ textStyleForTabsIndicator NOTIFY sizeChanged)
    Q_PROPERTY(qv::TextStyle textStyleForSettingsTitle READ textStyleForSettingsTitle NOTIFY sizeChanged)
    Q_PROPERTY(
        qv::TextStyle textStyleForSettingsSubTitle READ textStyleForSettingsSubTitle NOTIFY sizeChanged)

    // Context-free rules (main view size).
    Q_PROPERTY(double fontSizeSmall READ fontSizeSmall NOTIFY sizeChanged)
    Q_PROPERTY(double fontSizeMedium READ fontSizeMedium NOTIFY sizeChanged)
    Q_PROPERTY(double fontSizeLarge READ fontSizeLarge NOTIFY sizeChanged)
    Q_PROPERTY(double fontSizeExtraLarge READ fontSizeExtraLarge NOTIFY sizeChanged)
    Q_PROPERTY(double sizeIconSize READ sizeIconSize NOTIFY sizeChanged)
    Q_PROPERTY(double sizeCallingBtn READ sizeCallingBtn NOTIFY sizeChanged)
    Q_PROPERTY(double sizeTileTitle READ sizeTileTitle NOTIFY sizeChanged)
    Q_PROPERTY(double dividerHeight READ dividerHeight NOTIFY sizeChanged)
    Q_PROPERTY(double crmBtnPadding READ crmBtnPadding NOTIFY sizeChanged)
    Q_PROPERTY(double dialerPadding READ dialerPadding NOTIFY sizeChanged)
    Q_PROPERTY(double dialerHorizontalPadding READ dialerHorizontalPadding NOTIFY sizeChanged)
    Q_PROPERTY(double dialPadRowWidth READ dialPadRowWidth NOTIFY sizeChanged)
    Q_PROPERTY(int ellipsisLinkLength READ ellipsisLinkLength NOTIFY sizeChanged)
    Q_PROPERTY(int ellipsisFullName READ ellipsisFullName NOTIFY sizeChanged)
    Q_PROPERTY(int ellipsisCallStatusLength READ ellipsisCallStatusLength NOTIFY sizeChanged)
    Q_PROPERTY(int ellipsisContactLength READ ellipsisContactLength NOTIFY sizeChanged)
    Q_PROPERTY(int ellipsisLengthFile READ ellipsisLengthFile NOTIFY sizeChanged)
    Q_PROPERTY(qv::TextStyle textStyleForSettingsBtn READ textStyleForSettingsBtn NOTIFY sizeChanged)

    // Font families of the look.
    Q_PROPERTY(QString roboto READ roboto CONSTANT)
    Q_PROPERTY(QString openSans READ openSans CONSTANT)
    Q_PROPERTY(QString materialIcons READ materialIcons CONSTANT)
    Q_PROPERTY(QString qevIcons READ qevIcons CONSTANT)

public:
    // Does not load the fonts, which create() does; C++ code that needs them before QML asks for
    // the singleton calls loadFonts() itself.
    static Styles &instance();
    // Returns the object of instance() for every engine and keeps its ownership on the C++ side.
    // Both parameters go unused.
    static Styles *create(QQmlEngine *, QJSEngine *);

    QWindow *window() const { return m_window; }
    // Follows the size of `window` from now on and takes its current size at once. Null stops the
    // following and keeps the last size; the same window again is a no-op.
    void setWindow(QWindow *window);
    // Both dimensions are read from the stored main view size, so they are usable before any
    // window is set.
    double viewWidth() const;
    double viewHeight() const;
    // Sets one dimension and keeps the other, for a view size that does not come from the window.
    // It lasts until the followed window changes size.
    void setViewWidth(double width);
    void setViewHeight(double height);

    // Rules taken from the window-bound set. Each call computes its value anew from the current
    // view width, except modalHeight(), which uses the height.
    double smallFontSize() const;
    double mediumFontSize() const;
    double largeFontSize() const;
    double extraLargeFontSize() const;
    double iconSize() const;
    double fontSizeDialPad() const;
    double dialPadTextFontSize() const;
    double buttonSizeDialPad() const;
    double dialerWidth() const;
    // A QVariant because the rule may have no value: below 400 it holds a number, from 400 on it
    // is invalid. QML code should test for undefined before doing arithmetic with it.
    QVariant drawerWidth() const;
    double sizeTabMenu() const;
    double modalHeight() const;
    TextStyle textStyleForTabsIndicator() const;
    TextStyle textStyleForSettingsTitle() const;
    TextStyle textStyleForSettingsSubTitle() const;

    // Rules taken from the context-free set, which look up the view width themselves. A rule here
    // and its near namesake above, such as fontSizeSmall() and smallFontSize(), call different
    // functions, so they are not interchangeable.
    double fontSizeSmall() const;
    double fontSizeMedium() const;
    double fontSizeLarge() const;
    double fontSizeExtraLarge() const;
    double sizeIconSize() const;
    double sizeCallingBtn() const;
    double sizeTileTitle() const;
    double dividerHeight() const;
    double crmBtnPadding() const;
    double dialerPadding() const;
    double dialerHorizontalPadding() const;
    double dialPadRowWidth() const;
    int ellipsisLinkLength() const;
    int ellipsisFullName() const;
    int ellipsisCallStatusLength() const;
    int ellipsisContactLength() const;
    int ellipsisLengthFile() const;
    TextStyle textStyleForSettingsBtn() const;

    // These are the family names that font lookup matches, not file names: OpenSans-Regular.ttf is
    // found as "Open Sans". They are static, so C++ can use them without the singleton, and
    // loadFonts() takes the default family from roboto().
    static QString roboto() { return QStringLiteral("Roboto"); }
    static QString openSans() { return QStringLiteral("Open Sans"); }
    static QString materialIcons() { return QStringLiteral("Material Icons"); }
    static QString qevIcons() { return QStringLiteral("QEVIcons"); }

    // Gives the last character of the text: "105" becomes "5", and an empty text stays empty.
    Q_INVOKABLE QString getUserIconNumber(const QString &text) const;
    /// `status` is the active call's status value name; empty when there is no active call.
    Q_INVOKABLE QColor getScreenBgColor(const QString &status) const;
    // Pass the label before translation, in its exact spelling; a translated one would not match.
    Q_INVOKABLE QColor getOstrelColor(const QString &label) const;

    /// Registers the packaged fonts with the font database and makes "Roboto" the default
    /// font of every text (idempotent).
    static void loadFonts();

Q_SIGNALS:
    // When a window is set, sizeChanged comes first, so handlers of this signal already read the
    // new window's size.
    void windowChanged();
    // One signal covers both dimensions, so a change of height alone also makes bindings on width
    // rules evaluate again. A new size property has to name it as its NOTIFY signal to follow the
    // view.
    void sizeChanged();

private:
    // Private, which leads the QML engine to create(). With a public default constructor Qt 6
    // would prefer that one and build a separate object for each engine.
    explicit Styles(QObject *parent = nullptr);
    // Copies the window's current size to the size rules, then emits sizeChanged; does nothing
    // without a window.
    void updateFromWindow();

    // Not owned. The pointer turns null when the window is destroyed, so the checks before its use
    // also cover a window that is gone.
    QPointer<QWindow> m_window;
};

/**
 * @brief The context-bound rules for a given width and height, for views whose place
 * is not the main window (a sheet, a popup): `Sizes.largeFontSize(width)`.
 */
class Sizes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // These methods keep no state and give no notification. That makes it harmless that, unlike
    // Styles, this class has no create() and the engine constructs the object itself.
    Q_INVOKABLE double smallFontSize(double w) const;
    Q_INVOKABLE double mediumFontSize(double w) const;
    Q_INVOKABLE double largeFontSize(double w) const;
    Q_INVOKABLE double extraLargeFontSize(double w) const;
    Q_INVOKABLE double iconSize(double w) const;
    Q_INVOKABLE double fontSizeDialPad(double w) const;
    Q_INVOKABLE double dialPadTextFontSize(double w) const;
    Q_INVOKABLE double buttonSizeDialPad(double w) const;
    Q_INVOKABLE double dialerWidth(double w) const;
    // Undefined in QML for a width of 400 or more, as with Styles.drawerWidth.
    Q_INVOKABLE QVariant drawerWidth(double w) const;
    Q_INVOKABLE double getSizeTabMenu(double w) const;
    // Expects the height of the place, not its width.
    Q_INVOKABLE double modalHeight(double h) const;
    // The type is written with its namespace because moc records type names as they are spelled.
    Q_INVOKABLE qv::TextStyle getTextStyleForTabsIndicator(double w) const;
    Q_INVOKABLE qv::TextStyle textStyleForSettingsTitle(double w) const;
    Q_INVOKABLE qv::TextStyle textStyleForSettingsSubTitle(double w) const;
};

} // namespace qv
