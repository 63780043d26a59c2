#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

namespace qv {

/// The kind of snack bar a controller's presentation event asks for.
class SnackBarType : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an enumeration")
public:
    // QML reads enumeration keys only when capitalised: SnackBarType.Alert, SnackBarType.Info.
    enum Value { alert = 0, info = 1, Alert = alert, Info = info };
    Q_ENUM(Value)
};

/**
 * @brief Shows the alert and info snack bars from anywhere in a page: the command finds
 * the nearest `SnackBarHost` above `context` (a page's own host, else the window's) and
 * replaces whatever it shows. Each page has its host (the route stack gives every page one),
 * so a snack bar stays with its page: covered when another page is pushed, gone with it.
 *
 * Alert options (all optional): autoHide (default true), link, linkText, showCloseIcon,
 * actionText with the callable actionHandler, or copyText: a text (an address that could not
 * be opened) that the "Copy" action puts on the clipboard.
 */
class SnackBars : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static constexpr int alertSeconds = 20;
    static constexpr int infoSeconds = 4;
    static constexpr int persistentSeconds = 31'536'000;

    /// False when no host was found above `context`.
    Q_INVOKABLE static bool alert(
        QQuickItem *context, const QString &message, const QVariantMap &options = {});
    Q_INVOKABLE static bool info(QQuickItem *context, const QString &message);
    /// info for SnackBarType.info, alert for every other value.
    Q_INVOKABLE static bool show(QQuickItem *context, int type, const QString &message);

    /// The nearest host above `context`: the host a page names (its `snackBarHost`), or a
    /// child named "qvSnackBarHost" of the item or of one of its ancestors; the window's own
    /// host when none is found.
    Q_INVOKABLE static QQuickItem *findHost(QQuickItem *context);
    /**
     * The host of the page in front in `context`'s window (the page the agent sees, under the
     * dialogs above it): where a controller that outlives its page (the main page's, seen from
     * a settings page) shows what the agent just did. A snack bar stays with the page that
     * showed it; it never follows the agent to another page. The window's own host when no
     * page in front has one.
     */
    Q_INVOKABLE static QQuickItem *frontHost(QQuickItem *context);
};

} // namespace qv
