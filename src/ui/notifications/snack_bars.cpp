#include "ui/notifications/snack_bars.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace qv {

namespace {
const QString hostName = QStringLiteral("qvSnackBarHost");

QQuickItem *hostAmongChildren(QQuickItem *item)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == hostName)
            return child;
    }
    return nullptr;
}
} // namespace

QQuickItem *SnackBars::findHost(QQuickItem *context)
{
    for (QQuickItem *item = context; item; item = item->parentItem()) {
        if (item->objectName() == hostName)
            return item;
        if (QQuickItem *host = hostAmongChildren(item))
            return host;
    }
    if (context && context->window()) {
        if (QQuickItem *host = hostAmongChildren(context->window()->contentItem()))
            return host;
    }
    return nullptr;
}

bool SnackBars::alert(QQuickItem *context, const QString &message, const QVariantMap &options)
{
    QQuickItem *host = findHost(context);
    if (!host)
        return false;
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
