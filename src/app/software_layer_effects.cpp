#include "app/software_layer_effects.h"

#include <QColor>
#include <QQuickItem>

namespace qv {

SoftwareLayerEffects::SoftwareLayerEffects(QQuickWindow *window)
    : QObject(window)
    , m_window(window)
{
    // Before each frame, on the window's own thread: items made since the last frame are
    // flattened before they are first drawn.
    connect(window, &QQuickWindow::afterAnimating, this, &SoftwareLayerEffects::sweep);
    sweep();
}

bool SoftwareLayerEffects::softwareRenderer()
{
    const QString backend = QQuickWindow::sceneGraphBackend().isEmpty()
        ? qEnvironmentVariable("QT_QUICK_BACKEND")
        : QQuickWindow::sceneGraphBackend();
    return backend == QLatin1String("software") || backend == QLatin1String("softwarecontext");
}

void SoftwareLayerEffects::sweep()
{
    if (!m_window)
        return;
    // Turning a layer off deletes its effect's item, which sits among the items being walked:
    // the walk only collects, and the layers are turned off after it.
    QList<QPointer<QQuickItem>> items;
    collect(m_window->contentItem(), items);
    for (const QPointer<QQuickItem> &item : items) {
        if (!item)
            continue;
        auto *layer = item->property("layer").value<QObject *>();
        if (!layer)
            continue;
        ++m_flattened;
        flatten(layer);
        outline(item);
        // A binding such as "enabled while pressed" turns it on again: turn it off at once.
        connect(layer, SIGNAL(enabledChanged(bool)), this, SLOT(reflatten()));
    }
}

void SoftwareLayerEffects::collect(QQuickItem *item, QList<QPointer<QQuickItem>> &items)
{
    if (!item)
        return;
    // An address seen before may belong to a new item now: the guard tells them apart.
    auto seen = m_seen.find(item);
    if (seen == m_seen.end() || seen.value().isNull()) {
        m_seen.insert(item, QPointer<QQuickItem>(item));
        // The layer is a QObject with "enabled" and "effect"; reading it makes one for an item
        // that had none, a small object that draws nothing.
        auto *layer = item->property("layer").value<QObject *>();
        if (layer && layer->property("effect").value<QObject *>())
            items.append(item);
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, items);
}

void SoftwareLayerEffects::flatten(QObject *layer)
{
    if (layer->property("enabled").toBool())
        layer->setProperty("enabled", false);
}

void SoftwareLayerEffects::outline(QQuickItem *item)
{
    // Without its shadow a white card on a white page has no edge: a hairline stands in.
    auto *border = item->property("border").value<QObject *>();
    if (!border || border->property("width").toReal() > 0)
        return;
    border->setProperty("width", 1);
    border->setProperty("color", QColor(0, 0, 0, 31));
}

void SoftwareLayerEffects::reflatten()
{
    if (QObject *layer = sender())
        flatten(layer);
}

} // namespace qv
