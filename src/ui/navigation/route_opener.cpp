#include "ui/navigation/route_opener.h"

namespace qv {

RouteOpener::RouteOpener(QObject *parent)
    : QObject(parent)
{ }

void RouteOpener::setNavigator(AppNavigator *navigator)
{
    if (m_navigator == navigator)
        return;
    if (m_navigator)
        disconnect(m_navigator, nullptr, this, nullptr);
    // A route opened through the previous navigator is no longer followed.
    const bool wasOpen = isOpen();
    m_routeId = 0;
    m_navigator = navigator;
    if (m_navigator)
        connect(m_navigator, &AppNavigator::routePopped, this, &RouteOpener::onRoutePopped);
    Q_EMIT navigatorChanged();
    if (wasOpen)
        Q_EMIT isOpenChanged();
}

void RouteOpener::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void RouteOpener::setKind(Kind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
}

int RouteOpener::open(const QVariantMap &arguments)
{
    if (isOpen())
        return m_routeId;
    if (!m_navigator || m_name.isEmpty())
        return 0;
    // The id is taken as soon as the route is on the stack, before its view is made: a view
    // that closes itself at once is seen closing.
    m_opening = true;
    const QMetaObject::Connection pushed
        = connect(m_navigator, &AppNavigator::routePushed, this, [this](const RouteEntry &route) {
              if (m_opening && m_routeId == 0)
                  m_routeId = route.id;
          });
    int id = 0;
    switch (m_kind) {
    case Page:
        id = m_navigator->push(m_name, arguments);
        break;
    case Dialog:
        id = m_navigator->showDialog(m_name, arguments);
        break;
    case Sheet:
        id = m_navigator->showSheet(m_name, arguments);
        break;
    }
    disconnect(pushed);
    m_opening = false;
    if (m_routeId != id) {
        m_routeId = 0; // closed again before push() returned
        return id;
    }
    Q_EMIT isOpenChanged();
    Q_EMIT opened(id);
    return id;
}

bool RouteOpener::close(const QVariant &result)
{
    return isOpen() && m_navigator && m_navigator->removeRoute(m_routeId, result);
}

void RouteOpener::onRoutePopped(const RouteEntry &route, const QVariant &result)
{
    if (m_routeId == 0 || route.id != m_routeId)
        return;
    m_routeId = 0;
    if (!m_opening)
        Q_EMIT isOpenChanged();
    Q_EMIT closed(result);
}

} // namespace qv
