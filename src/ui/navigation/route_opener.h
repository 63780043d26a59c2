#pragma once

#include "app/app_routes.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace qv {

/**
 * @brief Opens one dialog, sheet or page as a route of the navigator and tells when it has
 * closed and with what: the way a view opens a modal surface and gets its answer.
 *
 *   RouteOpener {
 *       id: transfer
 *       navigator: root.navigator
 *       name: "TransferDialogSheet"
 *       kind: RouteOpener.Sheet
 *       onClosed: result => ...   // what the sheet closed with; undefined when dismissed
 *   }
 *   transfer.open({ phone: root.phone, dialogId: root.dialogId })
 *
 * The route is drawn by the root view above the page (a scrim, the dialog centred or the sheet
 * from the bottom) and is made with the same properties as a page: the arguments given to
 * open() and what the route table names for it. It leaves the stack by pop(result) or
 * removeRoute(id, result) of the navigator, by its own close(result), by a tap on its scrim or
 * a drag down (no result), or with the whole stack (no result); `closed` follows each of these
 * exactly once. An opener holds one route at a time: open() while it is open leaves it open
 * and returns its id. (A dialog that follows a controller's state is that controller's
 * request to the navigator instead: NavigationRequest.)
 */
class RouteOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::AppNavigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    /// The open route's id; 0 while none is open.
    Q_PROPERTY(int routeId READ routeId NOTIFY isOpenChanged)

public:
    enum Kind { Page = int(RouteKind::page), Dialog = int(RouteKind::dialog), Sheet = int(RouteKind::sheet) };
    Q_ENUM(Kind)

    explicit RouteOpener(QObject *parent = nullptr);

    AppNavigator *navigator() const { return m_navigator; }
    void setNavigator(AppNavigator *navigator);
    QString name() const { return m_name; }
    void setName(const QString &name);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    bool isOpen() const { return m_routeId > 0; }
    int routeId() const { return m_routeId; }

    /// Opens the route with these arguments; its id, or 0 without a navigator or a name.
    Q_INVOKABLE int open(const QVariantMap &arguments = {});
    /// Closes the open route with `result`; false when none is open.
    Q_INVOKABLE bool close(const QVariant &result = {});

Q_SIGNALS:
    void navigatorChanged();
    void nameChanged();
    void kindChanged();
    void isOpenChanged();
    void opened(int routeId);
    /// The route left the stack; `result` is what it was closed with (invalid, undefined in
    /// QML, when it was dismissed or dropped).
    void closed(const QVariant &result);

private:
    void onRoutePopped(const qv::RouteEntry &route, const QVariant &result);

    QPointer<AppNavigator> m_navigator;
    QString m_name;
    Kind m_kind = Dialog;
    int m_routeId = 0;
    bool m_opening = false;
};

} // namespace qv
