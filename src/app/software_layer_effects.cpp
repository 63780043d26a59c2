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
    // Every live item is walked each frame: the new set holds only those, so items deleted
    // since (list delegates come and go all day) do not pile up.
    QHash<const QQuickItem *, QPointer<QQuickItem>> seen;
    seen.reserve(m_seen.size());
    collect(m_window->contentItem(), items, seen);
    m_seen.swap(seen);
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
        // An item that left the tree and came back (a closed popup) is met again: one connection.
        connect(layer, SIGNAL(enabledChanged(bool)), this, SLOT(reflatten()), Qt::UniqueConnection);
    }
}

void SoftwareLayerEffects::collect(QQuickItem *item, QList<QPointer<QQuickItem>> &items,
    QHash<const QQuickItem *, QPointer<QQuickItem>> &seen)
{
    if (!item)
        return;
    // An address seen before may belong to a new item now: the guard tells them apart.
    const auto before = m_seen.constFind(item);
    seen.insert(item, QPointer<QQuickItem>(item));
    if (before == m_seen.cend() || before.value().isNull()) {
        // The layer is a QObject with "enabled" and "effect"; reading it makes one for an item
        // that had none, a small object that draws nothing.
        auto *layer = item->property("layer").value<QObject *>();
        if (layer && layer->property("effect").value<QObject *>())
            items.append(item);
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, items, seen);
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
