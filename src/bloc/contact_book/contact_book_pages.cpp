/*
 * Turns a tap on a contact-book row into a pushed page. Each opener checks its inputs, those for
 * employees and clients look the record up in the bloc's current loaded state, and the argument
 * object built from it goes to the navigator. A missing navigator, an unloaded book or an unknown
 * entry ends in 0 with no page pushed.
 */
#include "bloc/contact_book/contact_book_pages.h"

#include "app/app_logs.h"
#include "app/app_routes.h"
#include "bloc/contact_book/contact_book_bloc.h"
#include "bloc/contact_page/contact_page_routes.h"
#include "bloc/contact_page_client_action/contact_page_client_action_routes.h"
#include "bloc/inside_info/inside_info_routes.h"

#include <QPointer>

#include <optional>

namespace qv {

namespace {

const QString kTag = QStringLiteral("ContactBookPages");

// Accepts a null bloc, so callers need one check for both cases. The pointer leads into the bloc's
// state and must not be kept past the next state change.
const ContactBookLoadedState *loadedOf(ContactBookBloc *bloc)
{
    return bloc ? std::get_if<ContactBookLoadedState>(&bloc->state()) : nullptr;
}

/// The client the row shows: at `index` when the id still matches, else found by its id.
std::optional<Client> clientOf(ContactBookBloc *bloc, int index, double clientId)
{
    const ContactBookLoadedState *loaded = loadedOf(bloc);
    if (!loaded)
        return std::nullopt;
    const QList<Client> &clients = loaded->contactBook.clients().clients();
    // A client without an id never matches, which lets callers dereference the id of a found
    // client. The id arrives as a double, which holds whole numbers exactly up to 2^53.
    const auto matches = [clientId](const Client &client) {
        return client.id().has_value() && double(*client.id()) == clientId;
    };
    // The index is only a hint, as the list may have changed since the row was drawn. If the
    // client at 1 has been removed, the one drawn at 4 now sits at 3: the id check at 4 fails and
    // the loop below finds it. An index of -1 goes straight to the loop.
    if (index >= 0 && index < clients.size() && matches(clients.at(index)))
        return clients.at(index);
    for (const Client &client : clients) {
        if (matches(client))
            return client;
    }
    log.w(kTag, QStringLiteral("no client %1 in the loaded list").arg(qint64(clientId)));
    return std::nullopt;
}

std::optional<QString> presentOrNone(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

int ContactBookPages::openEmployee(AppNavigator *navigator, ContactBookBloc *bloc,
    const QString &extensionNumber, bool isTransferCall, bool isNewCall)
{
    const ContactBookLoadedState *loaded = loadedOf(bloc);
    if (!navigator || !loaded)
        return 0;
    for (const Employee &employee : loaded->contactBook.employees()) {
        if (employee.extensionNumber() != extensionNumber)
            continue;
        // The user's own entry is recognised by comparing its extension with the one stored in the
        // loaded state.
        const bool isCurrentUser = loaded->extensionNumber == employee.extensionNumber();
        return openContactPage(
            *navigator, ContactPageArgs(employee, isCurrentUser, isTransferCall, isNewCall));
    }
    log.w(kTag, QStringLiteral("no employee with extension %1").arg(extensionNumber));
    return 0;
}

int ContactBookPages::openClient(AppNavigator *navigator, ContactBookBloc *bloc, int index, double clientId)
{
    const std::optional<Client> client = clientOf(bloc, index, clientId);
    if (!navigator || !client)
        return 0;
    // A client deleted from its page leaves the list at once: the clients are read again for
    // the search shown.
    QPointer<ContactBookBloc> book(bloc);
    // loadedOf(bloc) is dereferenced without a check because a found client proves that the bloc
    // exists and is loaded.
    return openContactPageClient(*navigator,
        ContactPageClientArgs(*client, loadedOf(bloc)->crmIntegrationExists, false), bloc, [book](qint64) {
            // The callback may run after the bloc is gone, hence the QPointer. It uses search()
            // even for an empty text, since a plain reload would then take the cached read.
            if (const ContactBookLoadedState *loaded = book ? loadedOf(book) : nullptr)
                book->search(loaded->search);
        });
}

int ContactBookPages::editClient(AppNavigator *navigator, ContactBookBloc *bloc, int index, double clientId,
    const QString &number, QObject *callerBloc)
{
    const std::optional<Client> client = clientOf(bloc, index, clientId);
    if (!navigator || !client)
        return 0;
    return openContactPageClientAction(*navigator,
        ContactPageClientActionArgs::edit(
            loadedOf(bloc)->crmIntegrationExists, false, callerBloc, *client->id(), number));
}

int ContactBookPages::addNumberToClient(AppNavigator *navigator, ContactBookBloc *bloc, int index,
    double clientId, const QString &number, QObject *callerBloc)
{
    const std::optional<Client> client = clientOf(bloc, index, clientId);
    if (!navigator || !client)
        return 0;
    // The number is wrapped as a new phone contact, whereas editClient passes it on as plain text.
    const ClientContact contact = ClientContact::newContact(ClientContactType::phone, number);
    return openContactPageClientAction(*navigator,
        ContactPageClientActionArgs::add(
            loadedOf(bloc)->crmIntegrationExists, false, callerBloc, *client->id(), contact));
}

int ContactBookPages::openSmsChat(
    AppNavigator *navigator, const QString &phone, const QString &googleClientId)
{
    if (!navigator || phone.isEmpty())
        return 0;
    return navigator->push(AppRoutes::smsMessengerDialogChat,
        { { QStringLiteral("phone"), phone }, { QStringLiteral("googleClientId"), googleClientId } });
}

int ContactBookPages::openInsideInfo(AppNavigator *navigator, const QString &clientId, const QString &number)
{
    if (!navigator || clientId.isEmpty())
        return 0;
    // The qv:: prefix is needed: inside this method the plain name finds the member, which hides
    // the free function.
    return qv::openInsideInfo(*navigator, InsideInfoArgs(clientId, presentOrNone(number)));
}

} // namespace qv
