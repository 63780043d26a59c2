/*
 * Turns a card's data into calls on the navigator and reports how the opened route ended. The
 * openers return a route id, which whenRouteClosed() matches against each popped route;
 * whenClientSaved() builds on it and lets only a true result through. The watch has to be set
 * after the opening, since it needs the id.
 */
#include "bloc/contact_page_client_action/client_card_openers.h"

#include "app/app_routes.h"
#include "bloc/contact_page_client_action/contact_page_client_action_routes.h"
#include "models/mini_crm/client.h"
#include "models/mini_crm/client_contact.h"

#include <memory>

namespace qv {

int openNewClientForm(AppNavigator &navigator, const NewClientCard &card)
{
    const ClientContact contact = ClientContact::newContact(ClientContactType::phone, card.number);
    const Client client
        = Client::newClientFromTemplate(contact, card.fullName, card.visitorId, card.projectId);
    return openContactPageClientAction(navigator,
        ContactPageClientActionArgs::create(
            card.crmIntegrationExists, card.isDisabledSaveBtn, card.callerBloc, client));
}

int openClientPicker(AppNavigator &navigator, const QString &number, QObject *callerBloc)
{
    QVariantMap arguments { { QStringLiteral("phone"), number } };
    // The key is left out when there is no caller, instead of holding a null pointer.
    if (callerBloc)
        arguments.insert(QStringLiteral("bloc"), QVariant::fromValue(callerBloc));
    return navigator.showSheet(AppRoutes::contactBookPickClientSheet, arguments);
}

void whenRouteClosed(AppNavigator &navigator, int routeId, QObject *context,
    std::function<void(const QVariant &result)> onClosed)
{
    // An id of 0 or below means that no route was opened, so there is nothing to wait for.
    if (routeId <= 0 || !context || !onClosed)
        return;
    // One connection per opened route, dropped as soon as that route has gone.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&navigator, &AppNavigator::routePopped, context,
        [connection, routeId, onClosed = std::move(onClosed)](
            const RouteEntry &route, const QVariant &result) {
            // The signal reports other routes too; the watch stays until its own id comes by.
            if (route.id != routeId)
                return;
            // Disconnected first, so the callback runs at most once even if it pops routes itself.
            // The handle is shared because the lambda is built before connect() returns it.
            QObject::disconnect(*connection);
            onClosed(result);
        });
}

void whenClientSaved(AppNavigator &navigator, int routeId, QObject *context, std::function<void()> onSaved)
{
    if (!onSaved)
        return;
    whenRouteClosed(navigator, routeId, context, [onSaved = std::move(onSaved)](const QVariant &result) {
        // The type is tested as well, because toBool() alone would also accept a number such as 1.
        if (result.typeId() == QMetaType::Bool && result.toBool())
            onSaved();
    });
}

} // namespace qv
