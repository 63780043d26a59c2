#include "qev_route_stack_model.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace qv {

RouteStackModel::RouteStackModel(
    AppNavigator *navigator, std::function<QString(const QString &)> pageOf, QObject *parent)
    : QAbstractListModel(parent)
    , m_navigator(navigator)
    , m_pageOf(std::move(pageOf))
{
    if (m_navigator) {
        connect(m_navigator, &AppNavigator::routesChanged, this, &RouteStackModel::follow);
        follow();
    }
}

int RouteStackModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RouteStackModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const RouteEntry &entry = m_rows[size_t(index.row())];
    switch (role) {
    case RouteIdRole:
        return entry.id;
    case NameRole:
        return entry.name;
    case KindRole:
        return int(entry.kind);
    case PageRole:
        return pageOf(entry);
    case SourceRole:
        return sourceOf(pageOf(entry));
    case ArgumentsRole:
        return entry.arguments;
    default:
        return {};
    }
}

QHash<int, QByteArray> RouteStackModel::roleNames() const
{
    return { { RouteIdRole, "routeId" }, { NameRole, "name" }, { KindRole, "kind" }, { PageRole, "page" },
        { SourceRole, "pageSource" }, { ArgumentsRole, "arguments" } };
}

QString RouteStackModel::pageOf(const RouteEntry &entry) const
{
    const QString page = m_pageOf ? m_pageOf(entry.name) : QString();
    return page.isEmpty() ? entry.name : page;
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
    const std::vector<RouteEntry> &next = m_navigator->routes();
    const int before = int(m_rows.size());
    // The routes that stay form a common prefix of both stacks (a route only ever leaves
    // from the top, or is removed where it is, and new routes go on top).
    size_t kept = 0;
    while (kept < m_rows.size() && kept < next.size() && m_rows[kept].id == next[kept].id)
        ++kept;
    // A route removed from the middle: take out the routes that are gone one by one.
    for (int row = int(m_rows.size()) - 1; row >= int(kept); --row) {
        const int id = m_rows[size_t(row)].id;
        const bool stays
            = std::any_of(next.begin() + kept, next.end(), [id](const RouteEntry &e) { return e.id == id; });
        if (stays)
            continue;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    // What remains above the prefix is in the new stack's order; add the new routes after it.
    for (size_t i = kept; i < next.size(); ++i) {
        if (i < m_rows.size() && m_rows[i].id == next[i].id)
            continue;
        beginInsertRows({}, int(i), int(i));
        m_rows.insert(m_rows.begin() + long(i), next[i]);
        endInsertRows();
    }
    int top = -1;
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (m_rows[size_t(row)].kind == RouteKind::page) {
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
