/*
 * Feeds the size rules to QML through two thin adapters. The getters of Styles compute nothing
 * themselves: they pass the current view size to the rule functions on every read, so the only
 * state here is the window pointer, while the size itself lives behind styles::setMainViewSize. A
 * new size arrives from the window's signals or from the two view setters, is stored there first
 * and is then announced by sizeChanged, which makes QML bindings read the getters again. Sizes
 * forwards to the same rules with a width or height from the caller and touches no shared size.
 */
#include "ui/painting/styles_qml.h"

#include "ui/painting/size_rules.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QResource>

namespace qv {

namespace ctx = BuildContextExtension;

namespace {
// An empty optional becomes an invalid QVariant, which QML sees as undefined, so a view can tell
// "no value" from a width of 0.
QVariant optionalToVariant(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// A font added by its resource path is read into the heap, and read again by every thread that
// opens a face of it (FreeType's faces are per thread: the GUI thread, and the render thread
// when OpenGL draws). The fonts are packed uncompressed, so the database gets the resource's
// own bytes, which stay mapped for the program's life; a compressed one is added by its path.
void addPackagedFont(const QString &path)
{
    const QResource resource(path);
    // For a compressed resource, data() returns the packed bytes, which are not a readable font,
    // hence the check on the algorithm. A path that names no resource also falls through to the
    // call by path.
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        // fromRawData wraps the bytes without copying them, so they have to outlive every use of
        // the font.
        QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
            reinterpret_cast<const char *>(resource.data()), static_cast<qsizetype>(resource.size())));
        return;
    }
    QFontDatabase::addApplicationFont(path);
}
} // namespace

Styles::Styles(QObject *parent)
    : QObject(parent)
{ }

Styles &Styles::instance()
{
    // Built on the first call and shared by C++ and every QML engine of the process.
    static Styles styles;
    return styles;
}

// The QML engine calls this factory to obtain the singleton. The fonts are registered before the
// object is handed over, so a view that reads a family name from it finds that family in the
// database.
Styles *Styles::create(QQmlEngine *, QJSEngine *)
{
    Styles *styles = &instance();
    // Without this the engine would take ownership and delete an object with static storage.
    QJSEngine::setObjectOwnership(styles, QJSEngine::CppOwnership);
    loadFonts();
    return styles;
}

void Styles::setWindow(QWindow *window)
{
    if (m_window == window)
        return;
    // Drops both size connections of the previous window, so its later resizes no longer overwrite
    // the view size. A window already destroyed reads as null here, and its connections went with
    // it.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (m_window) {
        connect(m_window, &QWindow::widthChanged, this, &Styles::updateFromWindow);
        connect(m_window, &QWindow::heightChanged, this, &Styles::updateFromWindow);
        // The signals report later changes only, so the present size is taken at once. With a null
        // window the last stored size stays in force.
        updateFromWindow();
    }
    Q_EMIT windowChanged();
}

// Reads both dimensions whichever signal called it. A resize that changes width and height
// therefore runs it twice.
void Styles::updateFromWindow()
{
    if (!m_window)
        return;
    styles::setMainViewSize(QSizeF(m_window->width(), m_window->height()));
    Q_EMIT sizeChanged();
}

// Comes from the stored size and not from the window, so it also works with no window set and
// reflects a width given through setViewWidth.
double Styles::viewWidth() const
{
    return styles::displayWidth();
}
double Styles::viewHeight() const
{
    return styles::displaySize().height();
}

// Replaces the stored width and leaves the window alone; the next size change of the window
// overwrites it. With 400 by 800 stored, setViewWidth(360) stores 360 by 800.
void Styles::setViewWidth(double width)
{
    // Stops a binding that writes back the same value from setting off another round of
    // notifications.
    if (width == viewWidth())
        return;
    styles::setMainViewSize(QSizeF(width, viewHeight()));
    Q_EMIT sizeChanged();
}

void Styles::setViewHeight(double height)
{
    if (height == viewHeight())
        return;
    styles::setMainViewSize(QSizeF(viewWidth(), height));
    Q_EMIT sizeChanged();
}

// This getter and those after it, down to the settings subtitle style, use the window-bound rules
// with the view size as their argument.
double Styles::smallFontSize() const
{
    return ctx::smallFontSize(viewWidth());
}
double Styles::mediumFontSize() const
{
    return ctx::mediumFontSize(viewWidth());
}
double Styles::largeFontSize() const
{
    return ctx::largeFontSize(viewWidth());
}
double Styles::extraLargeFontSize() const
{
    return ctx::extraLargeFontSize(viewWidth());
}
double Styles::iconSize() const
{
    return ctx::iconSize(viewWidth());
}
double Styles::fontSizeDialPad() const
{
    return ctx::fontSizeDialPad(viewWidth());
}
double Styles::dialPadTextFontSize() const
{
    return ctx::dialPadTextFontSize(viewWidth());
}
double Styles::buttonSizeDialPad() const
{
    return ctx::buttonSizeDialPad(viewWidth());
}
double Styles::dialerWidth() const
{
    return ctx::dialerWidth(viewWidth());
}
QVariant Styles::drawerWidth() const
{
    return optionalToVariant(ctx::drawerWidth(viewWidth()));
}
double Styles::sizeTabMenu() const
{
    return ctx::getSizeTabMenu(viewWidth());
}
// Takes the height, unlike the other window-bound rules.
double Styles::modalHeight() const
{
    return ctx::modalHeight(viewHeight());
}

TextStyle Styles::textStyleForTabsIndicator() const
{
    return ctx::getTextStyleForTabsIndicator(viewWidth());
}
TextStyle Styles::textStyleForSettingsTitle() const
{
    return ctx::textStyleForSettingsTitle(viewWidth());
}
TextStyle Styles::textStyleForSettingsSubTitle() const
{
    return ctx::textStyleForSettingsSubTitle(viewWidth());
}

// From here on the overloads without an argument are called. They read styles::displayWidth(), the
// same value viewWidth() returns, so both families of rules agree on the width.
double Styles::fontSizeSmall() const
{
    return styles::getFontSizeSmall();
}
double Styles::fontSizeMedium() const
{
    return styles::getFontSizeMedium();
}
double Styles::fontSizeLarge() const
{
    return styles::getFontSizeLarge();
}
double Styles::fontSizeExtraLarge() const
{
    return styles::getFontSizeExtraLarge();
}
double Styles::sizeIconSize() const
{
    return styles::getSizeIconSize();
}
double Styles::sizeCallingBtn() const
{
    return styles::getSizeCallingBtn();
}
double Styles::sizeTileTitle() const
{
    return styles::getSizeTileTitle();
}
double Styles::dividerHeight() const
{
    return styles::getDividerHeight();
}
double Styles::crmBtnPadding() const
{
    return styles::getCrmBtnPadding();
}
double Styles::dialerPadding() const
{
    return styles::getDialerPadding();
}
double Styles::dialerHorizontalPadding() const
{
    return styles::getDialerHorizontalPadding();
}
double Styles::dialPadRowWidth() const
{
    return styles::getDialPadRowWidth();
}
int Styles::ellipsisLinkLength() const
{
    return styles::getEllipsisLinkLength();
}
int Styles::ellipsisFullName() const
{
    return styles::getEllipsisFullName();
}
int Styles::ellipsisCallStatusLength() const
{
    return styles::getEllipsisCallStatusLength();
}
int Styles::ellipsisContactLength() const
{
    return styles::getEllipsisContactLength();
}
int Styles::ellipsisLengthFile() const
{
    return styles::getEllipsisLengthFile();
}

TextStyle Styles::textStyleForSettingsBtn() const
{
    return styles::getTextStyleForSettingsBtn();
}

QString Styles::getUserIconNumber(const QString &text) const
{
    return styles::getUserIconNumber(text);
}

QColor Styles::getScreenBgColor(const QString &status) const
{
    // QML strings have no "absent" state, so the empty string stands for "no active call" and is
    // turned into nullopt; "progress" is passed on as it is.
    return styles::getScreenBgColor(status.isEmpty() ? std::nullopt : std::optional<QString>(status));
}

QColor Styles::getOstrelColor(const QString &label) const
{
    return styles::getOstrelColor(label);
}

void Styles::loadFonts()
{
    // The initialiser of a static runs once, even with concurrent callers, so later calls do
    // nothing. The application object has to exist by the first call: without it the default font
    // is left as it was, and no later call tries again.
    static const bool loaded = [] {
        const char *files[] = { "Roboto-Regular.ttf", "Roboto-Light.ttf", "Roboto-Medium.ttf",
            "Roboto-Bold.ttf", "OpenSans-Regular.ttf", "OpenSans-Semibold.ttf", "OpenSans-Light.ttf",
            "MaterialIcons-Regular.ttf", "QEVIcons.ttf" };
        for (const char *file : files)
            addPackagedFont(QStringLiteral(":/assets/fonts/") + QLatin1String(file));
        // "Roboto" is the look's default font for every text, not only for the controls
        // (which take it from the window).
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            // Starting from the current application font keeps its size and weight; only the
            // family list is replaced.
            QFont font = QGuiApplication::font();
            font.setFamilies({ roboto() });
            QGuiApplication::setFont(font);
        }
        // The value carries no result of the loading; it only gives the static something to hold.
        return true;
    }();
    Q_UNUSED(loaded);
}

// The methods of Sizes depend on their argument alone, so a QML binding is evaluated again when
// the width it passes changes, not on sizeChanged of Styles.
double Sizes::smallFontSize(double w) const
{
    return ctx::smallFontSize(w);
}
double Sizes::mediumFontSize(double w) const
{
    return ctx::mediumFontSize(w);
}
double Sizes::largeFontSize(double w) const
{
    return ctx::largeFontSize(w);
}
double Sizes::extraLargeFontSize(double w) const
{
    return ctx::extraLargeFontSize(w);
}
double Sizes::iconSize(double w) const
{
    return ctx::iconSize(w);
}
double Sizes::fontSizeDialPad(double w) const
{
    return ctx::fontSizeDialPad(w);
}
double Sizes::dialPadTextFontSize(double w) const
{
    return ctx::dialPadTextFontSize(w);
}
double Sizes::buttonSizeDialPad(double w) const
{
    return ctx::buttonSizeDialPad(w);
}
double Sizes::dialerWidth(double w) const
{
    return ctx::dialerWidth(w);
}
// Same conversion as in Styles: no value reaches QML as undefined.
QVariant Sizes::drawerWidth(double w) const
{
    return optionalToVariant(ctx::drawerWidth(w));
}
double Sizes::getSizeTabMenu(double w) const
{
    return ctx::getSizeTabMenu(w);
}
double Sizes::modalHeight(double h) const
{
    return ctx::modalHeight(h);
}
TextStyle Sizes::getTextStyleForTabsIndicator(double w) const
{
    return ctx::getTextStyleForTabsIndicator(w);
}
TextStyle Sizes::textStyleForSettingsTitle(double w) const
{
    return ctx::textStyleForSettingsTitle(w);
}
TextStyle Sizes::textStyleForSettingsSubTitle(double w) const
{
    return ctx::textStyleForSettingsSubTitle(w);
}

} // namespace qv
