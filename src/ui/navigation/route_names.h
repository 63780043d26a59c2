/*
 * Hands the C++ route name constants to QML through a singleton with no state of its own: a view
 * reads a property, the engine calls the getter named in its READ clause, and that getter returns
 * the AppRoutes constant of the same name. The resulting string is what a view gives to
 * RouteOpener's name or to the navigator's push. The properties are CONSTANT and have no change
 * signal, so bindings are not told of a change and the values must stay the same for the whole
 * run. A new route needs both a property and a getter here, besides its constant in AppRoutes.
 */
#pragma once

#include "app/app_routes.h"

#include <QObject>
#include <QtQmlIntegration>

namespace qv {

/**
 * @brief The route names as the views read them: `RouteNames.call` is the call page's name,
 * the same constant (`AppRoutes::call`) that the route table and the C++ pushes use. Read
 * only: a view cannot rename a route.
 *
 *   RouteOpener { name: RouteNames.dialerSheet; kind: RouteOpener.Sheet }
 *   root.navigator.push(RouteNames.call)
 */
class RouteNames : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString splash READ splash CONSTANT)
    Q_PROPERTY(QString login READ login CONSTANT)
    Q_PROPERTY(QString core READ core CONSTANT)
    Q_PROPERTY(QString call READ call CONSTANT)
    Q_PROPERTY(QString dialerSheet READ dialerSheet CONSTANT)
    Q_PROPERTY(QString waitingCallsSheet READ waitingCallsSheet CONSTANT)
    Q_PROPERTY(QString transferCallSheet READ transferCallSheet CONSTANT)
    Q_PROPERTY(QString newCallSheet READ newCallSheet CONSTANT)
    Q_PROPERTY(QString createContactSheet READ createContactSheet CONSTANT)
    Q_PROPERTY(QString updateSheet READ updateSheet CONSTANT)
    Q_PROPERTY(QString lostConnectionDialog READ lostConnectionDialog CONSTANT)
    Q_PROPERTY(QString closeAppDialog READ closeAppDialog CONSTANT)
    Q_PROPERTY(QString customStatusesSheet READ customStatusesSheet CONSTANT)
    Q_PROPERTY(QString contactPage READ contactPage CONSTANT)
    Q_PROPERTY(QString contactPageClient READ contactPageClient CONSTANT)
    Q_PROPERTY(QString contactPageClientAction READ contactPageClientAction CONSTANT)
    Q_PROPERTY(QString contactBookPickClientSheet READ contactBookPickClientSheet CONSTANT)
    Q_PROPERTY(QString contactBookTransferDialogSheet READ contactBookTransferDialogSheet CONSTANT)
    Q_PROPERTY(QString transferDialogModal READ transferDialogModal CONSTANT)
    Q_PROPERTY(QString insideInfo READ insideInfo CONSTANT)
    Q_PROPERTY(QString messengerDialog READ messengerDialog CONSTANT)
    Q_PROPERTY(QString smsMessengerDialogChat READ smsMessengerDialogChat CONSTANT)
    Q_PROPERTY(QString settings READ settings CONSTANT)
    Q_PROPERTY(QString applicationSettings READ applicationSettings CONSTANT)
    Q_PROPERTY(QString notificationsAndSoundsSettings READ notificationsAndSoundsSettings CONSTANT)
    Q_PROPERTY(QString mediaSettings READ mediaSettings CONSTANT)
    Q_PROPERTY(QString ostrelSettings READ ostrelSettings CONSTANT)
    Q_PROPERTY(QString callHistorySettings READ callHistorySettings CONSTANT)
    Q_PROPERTY(QString voipSettings READ voipSettings CONSTANT)
    Q_PROPERTY(QString powerDialerSettings READ powerDialerSettings CONSTANT)
    Q_PROPERTY(QString hotkeysSettings READ hotkeysSettings CONSTANT)
    Q_PROPERTY(QString permissionCenterSettings READ permissionCenterSettings CONSTANT)
    Q_PROPERTY(QString about READ about CONSTANT)
    Q_PROPERTY(QString licenses READ licenses CONSTANT)
    Q_PROPERTY(QString licenceDetail READ licenceDetail CONSTANT)
    Q_PROPERTY(QString settingsDebug READ settingsDebug CONSTANT)
    Q_PROPERTY(QString debug READ debug CONSTANT)

public:
    using QObject::QObject;

    // The READ clauses above refer to these getters by name, and the code moc generates calls
    // them, so a getter and its READ entry must be renamed together or the build fails. QML sees
    // the property's name, which the compiler does not check in every view: a misspelt one reads
    // as undefined there.
    QString splash() const { return AppRoutes::splash; }
    QString login() const { return AppRoutes::login; }
    QString core() const { return AppRoutes::core; }
    QString call() const { return AppRoutes::call; }
    // The name does not choose how the route is shown. RouteOpener starts with kind Dialog, so
    // with this name and no kind set, open() calls showDialog(); kind must be Sheet for it to call
    // showSheet().
    QString dialerSheet() const { return AppRoutes::dialerSheet; }
    QString waitingCallsSheet() const { return AppRoutes::waitingCallsSheet; }
    QString transferCallSheet() const { return AppRoutes::transferCallSheet; }
    QString newCallSheet() const { return AppRoutes::newCallSheet; }
    QString createContactSheet() const { return AppRoutes::createContactSheet; }
    QString updateSheet() const { return AppRoutes::updateSheet; }
    // RouteOpener's default kind already fits a dialog name: open() takes the Dialog case and
    // calls showDialog() with it.
    QString lostConnectionDialog() const { return AppRoutes::lostConnectionDialog; }
    QString closeAppDialog() const { return AppRoutes::closeAppDialog; }
    QString customStatusesSheet() const { return AppRoutes::customStatusesSheet; }
    // Through RouteOpener a page name needs kind Page, which ends in push(); a view that calls
    // push() on the navigator itself sets no kind.
    QString contactPage() const { return AppRoutes::contactPage; }
    QString contactPageClient() const { return AppRoutes::contactPageClient; }
    QString contactPageClientAction() const { return AppRoutes::contactPageClientAction; }
    QString contactBookPickClientSheet() const { return AppRoutes::contactBookPickClientSheet; }
    QString contactBookTransferDialogSheet() const { return AppRoutes::contactBookTransferDialogSheet; }
    // RouteOpener has no kind called Modal, so the view that opens this route has to pick Page,
    // Dialog or Sheet itself.
    QString transferDialogModal() const { return AppRoutes::transferDialogModal; }
    QString insideInfo() const { return AppRoutes::insideInfo; }
    QString messengerDialog() const { return AppRoutes::messengerDialog; }
    QString smsMessengerDialogChat() const { return AppRoutes::smsMessengerDialogChat; }
    QString settings() const { return AppRoutes::settings; }
    QString applicationSettings() const { return AppRoutes::applicationSettings; }
    QString notificationsAndSoundsSettings() const { return AppRoutes::notificationsAndSoundsSettings; }
    QString mediaSettings() const { return AppRoutes::mediaSettings; }
    QString ostrelSettings() const { return AppRoutes::ostrelSettings; }
    QString callHistorySettings() const { return AppRoutes::callHistorySettings; }
    QString voipSettings() const { return AppRoutes::voipSettings; }
    QString powerDialerSettings() const { return AppRoutes::powerDialerSettings; }
    QString hotkeysSettings() const { return AppRoutes::hotkeysSettings; }
    QString permissionCenterSettings() const { return AppRoutes::permissionCenterSettings; }
    QString about() const { return AppRoutes::about; }
    QString licenses() const { return AppRoutes::licenses; }
    // Spelt with a c where the list above has an s; views must write each name exactly as its
    // property is declared.
    QString licenceDetail() const { return AppRoutes::licenceDetail; }
    QString settingsDebug() const { return AppRoutes::settingsDebug; }
    // A separate constant from settingsDebug, so the two names are not interchangeable in a view.
    QString debug() const { return AppRoutes::debug; }
};

} // namespace qv
