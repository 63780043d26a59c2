#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief Draws a packaged SVG picture at the item's size, optionally tinted.
 *
 * `source` is a resource path ("assets/images/na.svg", ":/assets/..." or "qrc:/...").
 * With a valid `color`, every drawn pixel takes that colour and keeps its own opacity
 * (source-in), so a single-colour tint replaces the file's colours. `fit` is Cover (fill
 * the box, cropping what overflows; the default), Contain (fit inside, keep proportions)
 * or Stretch.
 */
class SvgPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(Fit fit READ fit WRITE setFit NOTIFY fitChanged)
    Q_PROPERTY(bool valid READ isValid NOTIFY sourceChanged)

public:
    enum Fit { Cover, Contain, Stretch };
    Q_ENUM(Fit)

    explicit SvgPicture(QQuickItem *parent = nullptr);

    QString source() const { return m_source; }
    void setSource(const QString &source);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    Fit fit() const { return m_fit; }
    void setFit(Fit fit);
    bool isValid() const { return m_valid; }

    void paint(QPainter *painter) override;

    /// The resource path of `source` (":/assets/...").
    static QString resolve(const QString &source);
    /// Renders `source` at `size` with the fit and the tint; a null image when unreadable.
    static QImage render(const QString &source, const QSize &size, Fit fit, const QColor &tint);
    /// As `render`, but a packaged picture drawn before at the same size, fit and tint is
    /// handed out again (the same image, shared) instead of being read and drawn anew.
    static QImage picture(const QString &source, const QSize &size, Fit fit, const QColor &tint);

Q_SIGNALS:
    void sourceChanged();
    void colorChanged();
    void fitChanged();

private:
    QString m_source;
    QColor m_color;
    Fit m_fit = Cover;
    bool m_valid = false;
};

} // namespace qv
