/*
 * Searches a Qt Quick scene by walking childItems(), the visual tree, depth first. A null root
 * gives null, an empty list or false.
 */
#include "support/quick_items.h"

#include <QList>
#include <QQuickItem>

namespace qv::test {

QQuickItem *findItem(QQuickItem *root, const QString &name, bool visibleOnly)
{
    if (!root)
        return nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (visibleOnly && !child->isVisible())
            continue;
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name, visibleOnly))
            return found;
    }
    return nullptr;
}

namespace {

// Tests `from` itself before its children, whereas findItem starts with the children; a hidden
// item ends the descent, so nothing under it is collected.
void collectShown(QQuickItem *from, const QString &name, QList<QQuickItem *> &found)
{
    if (!from->isVisible())
        return;
    if (from->objectName() == name && from->width() > 0)
        found << from;
    for (QQuickItem *child : from->childItems())
        collectShown(child, name, found);
}

void collectRoutes(QQuickItem *root, QList<QQuickItem *> &routes)
{
    for (QQuickItem *child : root->childItems()) {
        // A page is not searched further, so a "route_" item nested inside another one is not
        // listed.
        if (child->objectName().startsWith(QStringLiteral("route_")))
            routes << child;
        else
            collectRoutes(child, routes);
    }
}

} // namespace

QList<QQuickItem *> findShownItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (root)
        collectShown(root, name, found);
    return found;
}

bool routesSettled(QQuickItem *root)
{
    QList<QQuickItem *> routes;
    if (root)
        collectRoutes(root, routes);
    for (const QQuickItem *route : std::as_const(routes)) {
        if (route->property("arriving").toBool())
            return false;
    }
    // No page at all counts as unsettled, so a wait on this cannot end before the first page
    // exists.
    return !routes.isEmpty();
}

} // namespace qv::test
