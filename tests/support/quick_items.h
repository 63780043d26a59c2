#pragma once

#include <QString>

class QQuickItem;

namespace qv::test {

/// The first item below `root` named `name`; with `visibleOnly`, hidden items and all below
/// them are passed over.
QQuickItem *findItem(QQuickItem *root, const QString &name, bool visibleOnly);

/// Whether the application's route stack below `root` shows a page and none of its pages
/// (items named "route_…") is still arriving.
bool routesSettled(QQuickItem *root);

} // namespace qv::test
