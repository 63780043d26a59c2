#include "bootstrap/qev_route_stack_model.h"

#include "bloc/provider/app_context.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace qv {

RouteStackModel::RouteStackModel(
    AppContext *context, RouteLookup routes, RouteScope *rootScope, QObject *parent)
    : QAbstractListModel(parent)
    , m_context(context)
    , m_navigator(context ? &context->navigator() : nullptr)
    , m_routes(std::move(routes))
    , m_rootScope(rootScope)
{
    if (m_navigator) {
        connect(m_navigator, &AppNavigator::routesChanged, this, &RouteStackModel::follow);
        follow();
    }
}

RouteStackModel::~RouteStackModel()
{
    for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it)
        dispose(*it);
}

int RouteStackModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RouteStackModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case RouteIdRole:
        return row.entry.id;
    case NameRole:
        return row.entry.name;
    case KindRole:
        return int(row.entry.kind);
    case PageRole:
        return pageOf(row);
    case SourceRole:
        return viewOf(row);
    case PropertiesRole: {
        // Looked up when the view is made: the route's objects come into being with it.
        QVariantMap properties = row.entry.arguments;
        if (row.spec && row.scope) {
            const QVariantMap provided = row.scope->properties(row.spec->viewProperties);
            properties.insert(provided);
        }
        return properties;
    }
    case ArgumentsRole:
        return row.entry.arguments;
    default:
        return {};
    }
}

QHash<int, QByteArray> RouteStackModel::roleNames() const
{
    return { { RouteIdRole, "routeId" }, { NameRole, "name" }, { KindRole, "kind" }, { PageRole, "page" },
        { SourceRole, "pageSource" }, { PropertiesRole, "properties" }, { ArgumentsRole, "arguments" } };
}

bool RouteStackModel::close(int routeId, const QVariant &result)
{
    return m_navigator && m_navigator->removeRoute(routeId, result);
}

RouteScope *RouteStackModel::scopeOf(int routeId) const
{
    for (const Row &row : m_rows) {
        if (row.entry.id == routeId)
            return row.scope;
    }
    return nullptr;
}

QString RouteStackModel::pageOf(const Row &row) const
{
    if (row.spec && !row.spec->view.isEmpty())
        return QFileInfo(row.spec->view.path()).completeBaseName();
    return row.entry.name;
}

QUrl RouteStackModel::viewOf(const Row &row) const
{
    if (row.spec && !row.spec->view.isEmpty())
        return row.spec->view;
    return sourceOf(row.entry.name);
}

RouteStackModel::Row RouteStackModel::makeRow(const RouteEntry &entry, RouteScope *opener)
{
    Row row { entry, m_routes ? m_routes(entry.name) : std::nullopt, nullptr };
    std::vector<Provider> providers;
    if (row.spec)
        providers = row.spec->providers;
    row.scope = new RouteScope(m_context, std::move(providers), opener);
    row.scope->setObjectName(entry.name);
    // Each route's own: two routes of one name pushed in a row make their objects apart.
    row.scope->setArguments(entry.arguments);
    return row;
}

void RouteStackModel::dispose(Row &row)
{
    RouteScope *scope = row.scope;
    row.scope = nullptr;
    if (!scope)
        return;
    // The view of the row is deleted on this loop pass; the scope's objects after it.
    [](QPointer<RouteScope> scope) -> QCoro::Task<> {
        co_await scope->close();
        if (scope)
            scope->deleteLater();
    }(scope);
}

QUrl RouteStackModel::sourceOf(const QString &viewType)
{
    // The module's files are compiled in; they do not change while the program runs.
    static const QHash<QString, QUrl> files = [] {
        QHash<QString, QUrl> found;
        QDirIterator it(QStringLiteral(":/qt/qml/Telvano"), { QStringLiteral("*.qml") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            found.insert(QFileInfo(path).completeBaseName(), QUrl(QStringLiteral("qrc") + path));
        }
        return found;
    }();
    return files.value(viewType);
}

void RouteStackModel::follow()
{
    if (m_following) {
        m_followAgain = true;
        return;
    }
    m_following = true;
    do {
        m_followAgain = false;
        sync();
    } while (m_followAgain && m_navigator);
    m_following = false;
}

void RouteStackModel::sync()
{
    const std::vector<RouteEntry> next = m_navigator->routes();
    const int before = int(m_rows.size());
    // The routes that stay form a common prefix of both stacks (a route only ever leaves
    // from the top, or is removed where it is, and new routes go on top).
    size_t kept = 0;
    while (kept < m_rows.size() && kept < next.size() && m_rows[kept].entry.id == next[kept].id)
        ++kept;
    // A route removed from the middle: take out the routes that are gone one by one, top first.
    for (int row = int(m_rows.size()) - 1; row >= int(kept); --row) {
        const int id = m_rows[size_t(row)].entry.id;
        const bool stays
            = std::any_of(next.begin() + kept, next.end(), [id](const RouteEntry &e) { return e.id == id; });
        if (stays)
            continue;
        beginRemoveRows({}, row, row);
        Row gone = std::move(m_rows[size_t(row)]);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
        dispose(gone);
    }
    // What remains above the prefix is in the new stack's order; add the new routes after it,
    // each opened from the route below it.
    for (size_t i = kept; i < next.size(); ++i) {
        if (i < m_rows.size() && m_rows[i].entry.id == next[i].id)
            continue;
        RouteScope *opener = i > 0 ? m_rows[i - 1].scope : m_rootScope.data();
        Row row = makeRow(next[i], opener);
        beginInsertRows({}, int(i), int(i));
        m_rows.insert(m_rows.begin() + long(i), std::move(row));
        endInsertRows();
    }
    int top = -1;
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (m_rows[size_t(row)].entry.kind == RouteKind::page) {
            top = row;
            break;
        }
    }
    if (int(m_rows.size()) != before)
        Q_EMIT countChanged();
    if (top != m_topPageRow) {
        m_topPageRow = top;
        Q_EMIT topPageRowChanged();
    }
}

} // namespace qv
