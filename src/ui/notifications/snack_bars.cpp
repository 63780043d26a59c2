/*
 * Finds the QML item that displays snack bars and calls its showAlert or showInfo by name. alert()
 * and info() search upward from the caller's item through findHost(), so the nearest host gets the
 * message. frontHost() instead walks the window's visible items downward. Both recognise a host by
 * its object name.
 */
#include "ui/notifications/snack_bars.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace qv {

namespace {
const QString hostName = QStringLiteral("qvSnackBarHost");

QQuickItem *hostAmongChildren(QQuickItem *item)
{
    // Looks at direct children only and does not test whether they are visible.
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == hostName)
            return child;
    }
    return nullptr;
}

// A page names its host (SimplePage, the main page): the host may sit deeper than a child.
QQuickItem *namedHost(QQuickItem *item)
{
    // An item without this property yields an invalid QVariant, which ends as null. The name check
    // below rejects an item that is not a host.
    auto *host = qobject_cast<QQuickItem *>(item->property("snackBarHost").value<QObject *>());
    return host && host->objectName() == hostName ? host : nullptr;
}

QQuickItem *windowHost(QQuickWindow *window)
{
    return window ? hostAmongChildren(window->contentItem()) : nullptr;
}

// The front-most host shown in `item`'s tree: children in reverse stacking order, hidden
// subtrees (a page under the one in front) skipped, a page's own host before its route's.
QQuickItem *frontHostIn(QQuickItem *item, const QQuickItem *skipped)
{
    if (!item->isVisible())
        return nullptr;
    if (QQuickItem *host = namedHost(item); host && host->isVisible())
        return host;
    const QList<QQuickItem *> children = item->childItems();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (*it == skipped)
            continue;
        if (QQuickItem *found = frontHostIn(*it, skipped))
            return found;
    }
    // The item itself comes last, after all its descendants.
    return item->objectName() == hostName ? item : nullptr;
}

} // namespace

QQuickItem *SnackBars::findHost(QQuickItem *context)
{
    // The search starts at `context` itself, and the closest level wins: the item, then the host
    // it names, then its children.
    for (QQuickItem *item = context; item; item = item->parentItem()) {
        if (item->objectName() == hostName)
            return item;
        if (QQuickItem *host = namedHost(item))
            return host;
        if (QQuickItem *host = hostAmongChildren(item))
            return host;
    }
    return context ? windowHost(context->window()) : nullptr;
}

QQuickItem *SnackBars::frontHost(QQuickItem *context)
{
    QQuickWindow *window = context ? context->window() : nullptr;
    if (!window)
        return findHost(context);
    // The window's own host is kept out of the walk, where it could be found before a page's host,
    // and is returned only when nothing else is.
    QQuickItem *fallback = windowHost(window);
    if (QQuickItem *front = frontHostIn(window->contentItem(), fallback))
        return front;
    return fallback;
}

bool SnackBars::alert(QQuickItem *context, const QString &message, const QVariantMap &options)
{
    QQuickItem *host = findHost(context);
    if (!host)
        return false;
    // The arguments go as QVariant, the type QML gives untyped function parameters. The result is
    // also false when the host has no such method.
    return QMetaObject::invokeMethod(host, "showAlert", Q_ARG(QVariant, message), Q_ARG(QVariant, options));
}

bool SnackBars::info(QQuickItem *context, const QString &message)
{
    QQuickItem *host = findHost(context);
    if (!host)
        return false;
    return QMetaObject::invokeMethod(host, "showInfo", Q_ARG(QVariant, message));
}

bool SnackBars::show(QQuickItem *context, int type, const QString &message)
{
    return type == SnackBarType::info ? info(context, message) : alert(context, message);
}

} // namespace qv
