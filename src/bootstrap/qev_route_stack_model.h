#pragma once

#include "app/app_routes.h"
#include "bloc/provider/route_scope.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QtQmlIntegration>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

class AppContext;

/**
 * @brief The navigator's stack as a list model for the root view: one row per route, bottom
 * first, kept in step with row insertions and removals so that the pages that stay keep
 * their items; and each route's scope, which makes what the route provides.
 *
 * A route's scope is made when its row is added, with the scope of the route below it as its
 * opener (the root scope under the first route), and closed when the row goes: the route's
 * controllers close and are deleted after the view that showed them.
 *
 * Roles: routeId, name, kind (Kind), page (the view type that shows the route),
 * pageSource (its QML file; empty when there is none), properties (the view's initial
 * properties: what the route table names for it, looked up in its scope, and the arguments
 * the route was pushed with) and arguments.
 * `topPageRow` is the row of the uppermost page; dialogs and sheets above it are drawn over it.
 * A dialog or sheet is made with the same properties as a page; it closes through close(),
 * whose result reaches whoever opened it (AppNavigator::routePopped, RouteOpener::closed).
 */
class RouteStackModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The route stack belongs to the application root.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int topPageRow READ topPageRow NOTIFY topPageRowChanged)

public:
    /// RouteKind for QML (`RouteStackModel.Dialog`).
    enum Kind { Page = int(RouteKind::page), Dialog = int(RouteKind::dialog), Sheet = int(RouteKind::sheet) };
    Q_ENUM(Kind)

    enum Role {
        RouteIdRole = Qt::UserRole + 1,
        NameRole,
        KindRole,
        PageRole,
        SourceRole,
        PropertiesRole,
        ArgumentsRole
    };

    /// What the route table says of a route name (nothing for names it does not know).
    using RouteLookup = std::function<std::optional<RouteSpec>(const QString &name)>;

    /// `rootScope` is the opener of the first route (the application's own providers).
    RouteStackModel(
        AppContext *context, RouteLookup routes, RouteScope *rootScope, QObject *parent = nullptr);
    ~RouteStackModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int topPageRow() const { return m_topPageRow; }
    /// The scope of the route with this id (null when it is not on the stack).
    RouteScope *scopeOf(int routeId) const;

    /// Closes the route with this id wherever it is on the stack, with `result` for its opener
    /// (a dialog's own close button, a tap on a sheet's scrim); false when it is gone already.
    Q_INVOKABLE bool close(int routeId, const QVariant &result = {});

    /// The file of a QML view type of the application's modules ("qrc:/qt/qml/Telvano/...").
    static QUrl sourceOf(const QString &viewType);

Q_SIGNALS:
    void countChanged();
    void topPageRowChanged();

private:
    struct Row
    {
        RouteEntry entry;
        std::optional<RouteSpec> spec;
        RouteScope *scope = nullptr; ///< owned; closed and deleted when the row goes
    };

    void follow();
    void sync();
    Row makeRow(const RouteEntry &entry, RouteScope *opener);
    void dispose(Row &row);
    QString pageOf(const Row &row) const;
    QUrl viewOf(const Row &row) const;

    QPointer<AppContext> m_context;
    QPointer<AppNavigator> m_navigator;
    RouteLookup m_routes;
    QPointer<RouteScope> m_rootScope;
    std::vector<Row> m_rows;
    int m_topPageRow = -1;
    /// A view made while the rows change may open a route itself: that change is taken in
    /// after the current one, not in the middle of it.
    bool m_following = false;
    bool m_followAgain = false;
};

} // namespace qv
