#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace qv {

/**
 * @brief Keeps layer effects off in a window drawn by Qt Quick's software renderer.
 *
 * The software renderer cannot run shaders, and an item whose layer has an effect is drawn
 * only through that effect: the Material elevation shadow would take the whole button, menu
 * or dialog with it. Such items are drawn plainly instead, a hairline edge in place of the
 * shadow where the item is a rectangle without a border of its own. New items are
 * looked at before each frame; a layer turned back on by its binding is turned off again.
 */
class SoftwareLayerEffects : public QObject
{
    Q_OBJECT

public:
    explicit SoftwareLayerEffects(QQuickWindow *window);

    /// Whether windows are drawn by the software renderer (asked for in code or by QT_QUICK_BACKEND).
    static bool softwareRenderer();

    /// Layers with an effect turned off so far.
    int flattened() const { return m_flattened; }

private Q_SLOTS:
    void sweep();
    void reflatten();

private:
    void collect(QQuickItem *item, QList<QPointer<QQuickItem>> &items,
        QHash<const QQuickItem *, QPointer<QQuickItem>> &seen);
    static void flatten(QObject *layer);
    static void outline(QQuickItem *item);

    QPointer<QQuickWindow> m_window;
    QHash<const QQuickItem *, QPointer<QQuickItem>> m_seen;
    int m_flattened = 0;
};

} // namespace qv
