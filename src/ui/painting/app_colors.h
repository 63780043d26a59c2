/*
 * Holds the colours as compile-time constants and offers the same values to QML as constant
 * properties of a singleton. C++ drawing code can read the constants directly, while QML goes
 * through the static getters, which turn each one into a QColor. A new colour for QML therefore
 * needs a constant, a property and a getter.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv {

/// The palette of the kit (0xAARRGGBB) and its roles.
namespace palette {
// The top byte is the opacity (FF is opaque), followed by red, green and blue: this one is 75,
// 174, 80.
inline constexpr QRgb green = 0xFF4BAE50;
inline constexpr QRgb grey = 0xFF979797;
inline constexpr QRgb red = 0xFFEB5757;
// Differs from `warning` only in the green byte (0x93 against 0x99), so the two are easy to
// confuse but are separate values.
inline constexpr QRgb orangeDnd = 0xFFF2934A;
inline constexpr QRgb yellow = 0xFFF2BD4A;
inline constexpr QRgb darkRed = 0xFFB3261E;
inline constexpr QRgb warning = 0xFFF2994A;
inline constexpr QRgb alertBackground = 0xFF78261E;
// Also the second and the second-last stop of QevLinearGradient, so a change here alters that
// background too.
inline constexpr QRgb lightGreen = 0xFFC1E4C2;
inline constexpr QRgb nearBlack = 0xFF1D221D;
// styles::getOstrelColor() writes the same value as a literal for "Campaign", so a change here
// does not reach it.
inline constexpr QRgb lightBlue = 0xFFCBDAFF;
inline constexpr QRgb debugStrip = 0xFFFF6B35;
// The number in the name is the opacity in percent: 0xD9 is 217, and 217 / 255 is about 0.85.
inline constexpr QRgb black85 = 0xD9000000;
// 0xBF is 191, and 191 / 255 is about 0.75.
inline constexpr QRgb black75 = 0xBF000000;
// 0x99 is 153, and 153 / 255 is exactly 0.6.
inline constexpr QRgb black60 = 0x99000000;
// 0x1F is 31, and 31 / 255 is about 0.12.
inline constexpr QRgb black12 = 0x1F000000;
inline constexpr QRgb searchBackground = 0x0F4C6868; // 0x4C6868 at 6 %
inline constexpr QRgb white = 0xFFFFFFFF;
// The first and last stop of QevLinearGradient.
inline constexpr QRgb gradientGreen = 0xFF5FC464;
inline constexpr QRgb textSelection = 0x80276AC4; // 0x276AC4 at 50 %
} // namespace palette

/// The palette for QML: `AppColors.green`, `AppColors.black75`, ...
class AppColors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor grey READ grey CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor orangeDnd READ orangeDnd CONSTANT)
    Q_PROPERTY(QColor yellow READ yellow CONSTANT)
    Q_PROPERTY(QColor darkRed READ darkRed CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor alertBackground READ alertBackground CONSTANT)
    Q_PROPERTY(QColor lightGreen READ lightGreen CONSTANT)
    Q_PROPERTY(QColor nearBlack READ nearBlack CONSTANT)
    Q_PROPERTY(QColor lightBlue READ lightBlue CONSTANT)
    Q_PROPERTY(QColor debugStrip READ debugStrip CONSTANT)
    Q_PROPERTY(QColor black85 READ black85 CONSTANT)
    Q_PROPERTY(QColor black75 READ black75 CONSTANT)
    Q_PROPERTY(QColor black60 READ black60 CONSTANT)
    Q_PROPERTY(QColor black12 READ black12 CONSTANT)
    Q_PROPERTY(QColor searchBackground READ searchBackground CONSTANT)
    Q_PROPERTY(QColor white READ white CONSTANT)
    Q_PROPERTY(QColor gradientGreen READ gradientGreen CONSTANT)
    Q_PROPERTY(QColor textSelection READ textSelection CONSTANT)

public:
    static QColor green() { return QColor::fromRgba(palette::green); }
    static QColor grey() { return QColor::fromRgba(palette::grey); }
    static QColor red() { return QColor::fromRgba(palette::red); }
    static QColor orangeDnd() { return QColor::fromRgba(palette::orangeDnd); }
    static QColor yellow() { return QColor::fromRgba(palette::yellow); }
    static QColor darkRed() { return QColor::fromRgba(palette::darkRed); }
    static QColor warning() { return QColor::fromRgba(palette::warning); }
    static QColor alertBackground() { return QColor::fromRgba(palette::alertBackground); }
    static QColor lightGreen() { return QColor::fromRgba(palette::lightGreen); }
    static QColor nearBlack() { return QColor::fromRgba(palette::nearBlack); }
    static QColor lightBlue() { return QColor::fromRgba(palette::lightBlue); }
    static QColor debugStrip() { return QColor::fromRgba(palette::debugStrip); }
    // fromRgba() matters for the translucent colours: the QColor(QRgb) constructor ignores the
    // alpha byte and would make this an opaque black.
    static QColor black85() { return QColor::fromRgba(palette::black85); }
    static QColor black75() { return QColor::fromRgba(palette::black75); }
    static QColor black60() { return QColor::fromRgba(palette::black60); }
    static QColor black12() { return QColor::fromRgba(palette::black12); }
    static QColor searchBackground() { return QColor::fromRgba(palette::searchBackground); }
    static QColor white() { return QColor::fromRgba(palette::white); }
    static QColor gradientGreen() { return QColor::fromRgba(palette::gradientGreen); }
    static QColor textSelection() { return QColor::fromRgba(palette::textSelection); }
    using QObject::QObject;
};

} // namespace qv
