#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief One fixed text style of the kit: family, size, weight, letter spacing and, when the
 * style fixes one, the colour.
 *
 * A view applies it with `font: style.font` and, when `hasColor`, `color: style.color`; a style
 * without a colour leaves the colour to its surroundings (a tab bar's selected and idle
 * colours). An empty family is the theme's default font.
 */
struct TextStyle
{
    Q_GADGET
    QML_VALUE_TYPE(textStyle)
    Q_PROPERTY(QString family MEMBER family CONSTANT)
    Q_PROPERTY(double size MEMBER size CONSTANT)
    Q_PROPERTY(int weight MEMBER weight CONSTANT)
    Q_PROPERTY(double letterSpacing MEMBER letterSpacing CONSTANT)
    Q_PROPERTY(bool hasColor READ hasColor CONSTANT)
    /// Transparent when the style fixes no colour.
    Q_PROPERTY(QColor color READ shownColor CONSTANT)
    Q_PROPERTY(QFont font READ font CONSTANT)

public:
    QString family;
    double size = 14;
    int weight = QFont::Normal; ///< 100 to 900, 400 regular, 600 semi-bold
    double letterSpacing = 0;
    QColor color; ///< invalid when the style fixes none

    bool hasColor() const { return color.isValid(); }
    QColor shownColor() const { return color.isValid() ? color : QColor(Qt::transparent); }
    /// The font of the style; the size is rounded to whole pixels, as text is drawn, and the
    /// letter spacing to the 64ths of a pixel a font keeps.
    QFont font() const;

    bool operator==(const TextStyle &other) const = default;
};

} // namespace qv
