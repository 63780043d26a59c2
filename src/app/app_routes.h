#pragma once

#include "app/navigation_request.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace qv {

/// The names of the application's routes, each written once: the route table, the pushes
/// in C++ and the views (through `RouteNames`) all use these.
namespace AppRoutes {
inline const QString splash = QStringLiteral("/");
inline const QString login = QStringLiteral("/login");
inline const QString core = QStringLiteral("/core");
inline const QString call = QStringLiteral("CallView");
inline const QString dialerSheet = QStringLiteral("DialerSheet");
inline const QString waitingCallsSheet = QStringLiteral("WaitingCallsSheet");
inline const QString transferCallSheet = QStringLiteral("TransferCallSheet");
inline const QString newCallSheet = QStringLiteral("NewCallSheet");
inline const QString createContactSheet = QStringLiteral("CreateContactSheet");
inline const QString updateSheet = QStringLiteral("UpdateSheet");
inline const QString lostConnectionDialog = QStringLiteral("LostConnectionDialog");
inline const QString closeAppDialog = QStringLiteral("CloseAppDialog");
inline const QString customStatusesSheet = QStringLiteral("CustomStatusesSheet");
inline const QString contactPage = QStringLiteral("ContactPageView");
inline const QString contactPageClient = QStringLiteral("ContactPageClientView");
inline const QString contactPageClientAction = QStringLiteral("ContactPageClientActionView");
inline const QString contactBookPickClientSheet = QStringLiteral("ContactBookPickClientSheet");
inline const QString contactBookTransferDialogSheet = QStringLiteral("ContactBookTransferDialogSheet");
inline const QString transferDialogModal = QStringLiteral("TransferDialogModal");
inline const QString insideInfo = QStringLiteral("InsideInfoView");
inline const QString messengerDialog = QStringLiteral("MessengerDialogView");
inline const QString smsMessengerDialogChat = QStringLiteral("SMSMessengerDialogChatView");
inline const QString settings = QStringLiteral("SettingsView");
inline const QString applicationSettings = QStringLiteral("ApplicationSettingsView");
inline const QString notificationsAndSoundsSettings = QStringLiteral("NotificationsAndSoundsSettingsView");
inline const QString mediaSettings = QStringLiteral("MediaSettingsView");
inline const QString ostrelSettings = QStringLiteral("OstrelSettingsView");
inline const QString callHistorySettings = QStringLiteral("CallHistorySettings");
inline const QString voipSettings = QStringLiteral("VoIPSettingsView");
inline const QString powerDialerSettings = QStringLiteral("PowerDialerSettingsView");
inline const QString hotkeysSettings = QStringLiteral("HotkeysSettingsView");
inline const QString permissionCenterSettings = QStringLiteral("PermissionCenterSettingsView");
inline const QString about = QStringLiteral("AboutView");
inline const QString licenses = QStringLiteral("LicensesView");
inline const QString licenceDetail = QStringLiteral("LicenceDetailPage");
inline const QString settingsDebug = QStringLiteral("SettingsDebugView");
inline const QString debug = QStringLiteral("DebugView");
/// The three named routes (the root's own), in table order.
QStringList names();
/// Every route name above.
QStringList all();
} // namespace AppRoutes

/// What a route shows: a page of the stack, or a dialog or sheet above it.
enum class RouteKind { page, dialog, sheet };

/// One entry of the navigation stack. Pushed pages are named after their view's type.
struct RouteEntry
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(int kind READ kindValue CONSTANT)
    Q_PROPERTY(QVariantMap arguments MEMBER arguments CONSTANT)

public:
    int id = 0;
    QString name;
    RouteKind kind = RouteKind::page;
    QVariantMap arguments;

    int kindValue() const { return int(kind); }
    bool isValid() const { return id > 0; }
    bool operator==(const RouteEntry &other) const { return id == other.id; }
};

/**
 * @brief The one navigation model: the page stack with the dialogs and sheets above it.
 *
 * Dialogs and sheets are routes like pages: pop() closes the top one whatever it is,
 * removeRoute() takes a given one out (both with an optional result for whoever opened it), popToFirst()
 * leaves the first route only, and replaceAll() swaps the whole stack for one named route (sign-in and
 * sign-out). The first route is never popped. Every change is announced by routesChanged() and by one of the
 * per-route signals, which the route observer and the views follow.
 */
class AppNavigator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int depth READ depth NOTIFY routesChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY routesChanged)
    Q_PROPERTY(QString currentName READ currentName NOTIFY routesChanged)
    Q_PROPERTY(QStringList names READ names NOTIFY routesChanged)

public:
    explicit AppNavigator(QObject *parent = nullptr);

    int depth() const { return int(m_stack.size()); }
    bool canPop() const { return m_stack.size() > 1; }
    QString currentName() const { return m_stack.empty() ? QString() : m_stack.back().name; }
    QStringList names() const;
    const std::vector<RouteEntry> &routes() const { return m_stack; }
    /// The top route, or an invalid entry on an empty stack.
    Q_INVOKABLE qv::RouteEntry current() const { return m_stack.empty() ? RouteEntry {} : m_stack.back(); }
    Q_INVOKABLE qv::RouteEntry route(int id) const;

    /// Pushes a page; returns the new route's id.
    Q_INVOKABLE int push(const QString &name, const QVariantMap &arguments = {});
    Q_INVOKABLE int showDialog(const QString &name, const QVariantMap &arguments = {});
    Q_INVOKABLE int showSheet(const QString &name, const QVariantMap &arguments = {});
    /// Replaces the whole stack with one page; returns its id.
    Q_INVOKABLE int replaceAll(const QString &name, const QVariantMap &arguments = {});
    /// Pops the top route (page, dialog or sheet) with a result; false when it cannot pop.
    Q_INVOKABLE bool pop(const QVariant &result = {});
    /// Removes the given route wherever it is, closing it with `result` (a dialog or sheet
    /// that closes itself while another route lies above it); false when it is not on the stack.
    Q_INVOKABLE bool removeRoute(int id, const QVariant &result = {});
    /// Pops every route above the first one.
    Q_INVOKABLE void popToFirst();
    /// Carries out a controller's request (see NavigationRequest); false when it changed nothing.
    bool carryOut(const NavigationRequest &request);
    /// Carries out `presentation` when it is a navigation request; anything else is not the
    /// navigator's and is left alone. A controller's presentation stream is connected here.
    void carryOutPresented(const QVariant &presentation);

Q_SIGNALS:
    void routesChanged();
    void routePushed(const qv::RouteEntry &route);
    /// A route left the stack; `result` is what pop() gave (null when removed otherwise).
    void routePopped(const qv::RouteEntry &route, const QVariant &result);

private:
    int add(const QString &name, RouteKind kind, const QVariantMap &arguments);

    std::vector<RouteEntry> m_stack;
    int m_nextId = 1;
};

/**
 * @brief The navigation-history observer: keeps the names of the stacked routes and tells
 * after every change which route is on top.
 */
class AppRouteObserver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList history READ history NOTIFY changed)

public:
    explicit AppRouteObserver(AppNavigator *navigator, QObject *parent = nullptr);

    QStringList history() const { return m_history; }
    /// The route on top after the last change.
    RouteEntry top() const;

Q_SIGNALS:
    void changed(const qv::RouteEntry &top);

private:
    void follow();

    QPointer<AppNavigator> m_navigator;
    QStringList m_history;
};

} // namespace qv
