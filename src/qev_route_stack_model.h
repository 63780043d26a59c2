#pragma once

#include "app/app_routes.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QtQmlIntegration>

#include <functional>
#include <vector>

namespace qv {

/**
 * @brief The navigator's stack as a list model for the root view: one row per route, bottom
 * first, kept in step with row insertions and removals so that the pages that stay keep
 * their items.
 *
 * Roles: routeId, name, kind (RouteKind as int), page (the view type that shows the route:
 * the route table's entry for named routes, the name itself for pushed views), source (the
 * QML file of that view type in the application's module; empty when there is none) and
 * arguments.
 * `topPageRow` is the row of the uppermost page; dialogs and sheets above it are drawn over it.
 */
class RouteStackModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The route stack belongs to the application root.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int topPageRow READ topPageRow NOTIFY topPageRowChanged)

public:
    enum Role { RouteIdRole = Qt::UserRole + 1, NameRole, KindRole, PageRole, SourceRole, ArgumentsRole };

    /// `pageOf` names the view of a route name (unknown names show as themselves).
    RouteStackModel(
        AppNavigator *navigator, std::function<QString(const QString &)> pageOf, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int topPageRow() const { return m_topPageRow; }

    /// The file of a QML view type of the application's module ("qrc:/qt/qml/Telvano/...").
    static QUrl sourceOf(const QString &viewType);

Q_SIGNALS:
    void countChanged();
    void topPageRowChanged();

private:
    void follow();
    QString pageOf(const RouteEntry &entry) const;

    QPointer<AppNavigator> m_navigator;
    std::function<QString(const QString &)> m_pageOf;
    std::vector<RouteEntry> m_rows;
    int m_topPageRow = -1;
};

} // namespace qv
