#pragma once

#include <QList>
#include <QString>

class QQuickItem;

namespace qv::test {

/// The first item below `root` named `name`; with `visibleOnly`, hidden items and all below
/// them are passed over.
QQuickItem *findItem(QQuickItem *root, const QString &name, bool visibleOnly);

/// Every item below `root` named `name` that is shown: visible (as all above it) and of some
/// width, in scene order.
QList<QQuickItem *> findShownItems(QQuickItem *root, const QString &name);

/// Whether the application's route stack below `root` shows a page and none of its pages
/// (items named "route_…") is still arriving.
bool routesSettled(QQuickItem *root);

} // namespace qv::test
