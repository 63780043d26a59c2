/*
 * Opens the client form, the client picker and the caller information page for a conversation
 * page. The openings that can end in a save pass through follow(), which turns the closing result
 * true into saved(); the caller information page is opened without it. The navigator and the
 * caller are held weakly, so a destroyed one reads as null.
 */
#include "bloc/contact_page_client_action/client_card_actions.h"

#include "bloc/contact_page_client_action/client_card_openers.h"
#include "bloc/contact_page_client_action/contact_page_client_action_routes.h"
#include "bloc/inside_info/inside_info_routes.h"

namespace qv {

ClientCardActions::ClientCardActions(QObject *parent)
    : QObject(parent)
{ }

void ClientCardActions::setNavigator(AppNavigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT changed();
}

void ClientCardActions::setCallerBloc(QObject *callerBloc)
{
    if (m_callerBloc == callerBloc)
        return;
    m_callerBloc = callerBloc;
    Q_EMIT changed();
}

int ClientCardActions::follow(int routeId)
{
    // The watch is bound to this object, so no saved() is attempted after it is destroyed.
    if (m_navigator)
        whenClientSaved(*m_navigator, routeId, this, [this] { Q_EMIT saved(); });
    return routeId;
}

int ClientCardActions::createContact(const QString &number, const QString &fullName, const QString &clientId)
{
    if (!m_navigator)
        return 0;
    NewClientCard card;
    card.number = number;
    card.fullName = fullName;
    // An empty id from QML means no visitor is known, and is passed on as none rather than as an
    // empty string.
    card.visitorId = clientId.isEmpty() ? std::nullopt : std::optional<QString>(clientId);
    card.projectId = qint64(m_projectId);
    card.crmIntegrationExists = m_crmIntegrationExists;
    card.callerBloc = m_callerBloc;
    return follow(openNewClientForm(*m_navigator, card));
}

int ClientCardActions::editContact(double id, const QString &number)
{
    // Ids of 0 or below open nothing, which covers a page that has no stored client to edit.
    if (!m_navigator || id <= 0)
        return 0;
    return follow(openContactPageClientAction(*m_navigator,
        ContactPageClientActionArgs::edit(m_crmIntegrationExists, false, m_callerBloc, qint64(id), number)));
}

int ClientCardActions::addToExisting(const QString &number)
{
    if (!m_navigator)
        return 0;
    return follow(openClientPicker(*m_navigator, number, m_callerBloc));
}

int ClientCardActions::showCallerInfo(const QString &clientId, const QString &number)
{
    if (!m_navigator)
        return 0;
    return openInsideInfo(*m_navigator, InsideInfoArgs(clientId, number));
}

} // namespace qv
