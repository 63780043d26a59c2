/*
 * Keeps the navigation stack and announces its changes. The opening calls share add(), while
 * pop(), removeRoute() and replaceAll() edit the stack themselves; each changes the stack first,
 * then logs, then emits the per-route signals and finally routesChanged(), so slots already see
 * the new state. carryOut() turns a request object into one of these calls after testing its
 * conditions. The observer rereads the names at each routesChanged() and passes on the top route.
 */
#include "app/app_routes.h"

#include "app/app_logs.h"

#include <algorithm>

namespace qv {

QStringList AppRoutes::names()
{
    return { splash, login, core };
}

// The list is written by hand, so a new route constant must be added here too.
QStringList AppRoutes::all()
{
    return { splash, login, core, call, dialerSheet, waitingCallsSheet, transferCallSheet, newCallSheet,
        createContactSheet, updateSheet, lostConnectionDialog, closeAppDialog, customStatusesSheet,
        contactPage, contactPageClient, contactPageClientAction, contactBookPickClientSheet,
        contactBookTransferDialogSheet, transferDialogModal, insideInfo, messengerDialog,
        smsMessengerDialogChat, settings, applicationSettings, notificationsAndSoundsSettings, mediaSettings,
        ostrelSettings, callHistorySettings, voipSettings, powerDialerSettings, hotkeysSettings,
        permissionCenterSettings, about, licenses, licenceDetail, settingsDebug, debug };
}

AppNavigator::AppNavigator(QObject *parent)
    : QObject(parent)
{ }

QStringList AppNavigator::names() const
{
    QStringList result;
    for (const RouteEntry &entry : m_stack)
        result << entry.name;
    return result;
}

// An unknown id yields a default entry, whose id 0 makes isValid() false.
RouteEntry AppNavigator::route(int id) const
{
    const auto it
        = std::find_if(m_stack.begin(), m_stack.end(), [id](const RouteEntry &e) { return e.id == id; });
    return it == m_stack.end() ? RouteEntry {} : *it;
}

int AppNavigator::add(const QString &name, RouteKind kind, const QVariantMap &arguments)
{
    // Ids count up from 1 and are not reused after a pop, so two routes of the same name stay
    // distinguishable.
    RouteEntry entry { m_nextId++, name, kind, arguments };
    m_stack.push_back(entry);
    log.d(this, QStringLiteral("push: ") + name);
    // The signal carries the local copy: a slot that pushes or pops may reallocate the vector,
    // which would invalidate a reference into it.
    Q_EMIT routePushed(entry);
    Q_EMIT routesChanged();
    return entry.id;
}

int AppNavigator::push(const QString &name, const QVariantMap &arguments)
{
    return add(name, RouteKind::page, arguments);
}

int AppNavigator::showDialog(const QString &name, const QVariantMap &arguments)
{
    return add(name, RouteKind::dialog, arguments);
}

int AppNavigator::showSheet(const QString &name, const QVariantMap &arguments)
{
    return add(name, RouteKind::sheet, arguments);
}

int AppNavigator::replaceAll(const QString &name, const QVariantMap &arguments)
{
    std::vector<RouteEntry> gone;
    // Emptying the stack by swap keeps the old entries for the signals below. With ids 1, 2, 3
    // stacked, the new page gets 4; routePopped follows for 3, 2, 1, then routePushed for 4 and a
    // single routesChanged.
    gone.swap(m_stack);
    RouteEntry entry { m_nextId++, name, RouteKind::page, arguments };
    m_stack.push_back(entry);
    log.d(this, QStringLiteral("replaceAll: ") + name);
    // Topmost first, as if each were popped.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
        Q_EMIT routePopped(*it, {});
    Q_EMIT routePushed(entry);
    Q_EMIT routesChanged();
    return entry.id;
}

bool AppNavigator::pop(const QVariant &result)
{
    if (!canPop())
        return false;
    // Copied because pop_back() destroys the element that the log line and signal still need.
    const RouteEntry entry = m_stack.back();
    m_stack.pop_back();
    log.d(this, QStringLiteral("pop: ") + entry.name);
    Q_EMIT routePopped(entry, result);
    Q_EMIT routesChanged();
    return true;
}

bool AppNavigator::removeRoute(int id, const QVariant &result)
{
    const auto it
        = std::find_if(m_stack.begin(), m_stack.end(), [id](const RouteEntry &e) { return e.id == id; });
    if (it == m_stack.end())
        return false;
    const RouteEntry entry = *it;
    m_stack.erase(it);
    log.d(this, QStringLiteral("removeRoute: ") + entry.name);
    Q_EMIT routePopped(entry, result);
    Q_EMIT routesChanged();
    return true;
}

void AppNavigator::popToFirst()
{
    // Each round emits its own pair of signals, with a null result.
    while (canPop())
        pop();
}

bool AppNavigator::carryOut(const NavigationRequest &request)
{
    using Action = NavigationRequest::Action;
    if (request.name.isEmpty())
        return false;
    if (request.action == Action::close) {
        // Searching from the top closes the uppermost route when several share the name.
        const auto it = std::find_if(m_stack.rbegin(), m_stack.rend(),
            [&request](const RouteEntry &e) { return e.name == request.name; });
        return it != m_stack.rend() && removeRoute(it->id);
    }
    if (request.onlyOverFirst && canPop())
        return false;
    // Compares the top route only, whereas the `single` test below looks through the whole stack:
    // with CallView under DialerSheet, a single request for CallView is refused.
    if (!request.onlyOver.isEmpty() && currentName() != request.onlyOver)
        return false;
    // The callback is optional and is asked now, at the moment of opening, not when the request
    // was made.
    if (request.stillWanted && !request.stillWanted())
        return false;
    if (request.single && names().contains(request.name))
        return false;
    switch (request.action) {
    case Action::push:
        push(request.name, request.arguments);
        break;
    case Action::dialog:
        showDialog(request.name, request.arguments);
        break;
    case Action::sheet:
        showSheet(request.name, request.arguments);
        break;
    case Action::close: // carried out above, before the conditions that hold only for opening
        break;
    }
    return true;
}

void AppNavigator::carryOutPresented(const QVariant &presentation)
{
    // Requires the exact type, so a variant merely convertible to a request is ignored.
    if (presentation.metaType() == QMetaType::fromType<NavigationRequest>())
        carryOut(presentation.value<NavigationRequest>());
}

AppRouteObserver::AppRouteObserver(AppNavigator *navigator, QObject *parent)
    : QObject(parent)
    , m_navigator(navigator)
{
    if (m_navigator) {
        connect(m_navigator, &AppNavigator::routesChanged, this, &AppRouteObserver::follow);
        // Routes pushed before the connection sent no signal here, so the history starts from the
        // present stack.
        m_history = m_navigator->names();
    }
}

RouteEntry AppRouteObserver::top() const
{
    // The QPointer turns null once the navigator is destroyed, and the result is then an invalid
    // entry.
    return m_navigator ? m_navigator->current() : RouteEntry {};
}

void AppRouteObserver::follow()
{
    // Updated before changed() so that its listeners read the new history.
    m_history = m_navigator->names();
    Q_EMIT changed(top());
}

} // namespace qv
