/*
 * Builds the next loaded state from the current one and a set of optional changes, leaving the
 * original untouched.
 */
#include "bloc/contact_book/contact_book_state.h"

namespace qv {

ContactBookLoadedState ContactBookLoadedState::copyWith(const Changes &c) const
{
    ContactBookLoadedState next = *this;
    // An empty change keeps the present value. False, 0 or an empty text is still a change: a
    // search of "" clears the old one.
    next.extensionNumber = c.extensionNumber.value_or(extensionNumber);
    next.host = c.host.value_or(host);
    next.contactBook = c.contactBook.value_or(contactBook);
    next.onlyOnline = c.onlyOnline.value_or(onlyOnline);
    next.onlyDepartments = c.onlyDepartments.value_or(onlyDepartments);
    next.search = c.search.value_or(search);
    next.crmIntegrationExists = c.crmIntegrationExists.value_or(crmIntegrationExists);
    next.phonebookClients = QList<Client>(c.phonebookClients.value_or(phonebookClients));
    // This field and the three error texts go through produceOr instead of value_or, with the
    // present value as the fallback.
    next.isContactsAllowed = produceOr(c.isContactsAllowed, isContactsAllowed);
    next.user = c.user.value_or(user);
    next.currentMainTabIndex = c.currentMainTabIndex.value_or(currentMainTabIndex);
    next.currentClientsSubTabIndex = c.currentClientsSubTabIndex.value_or(currentClientsSubTabIndex);
    next.hasNextPhonebookClientsPage = c.hasNextPhonebookClientsPage.value_or(hasNextPhonebookClientsPage);
    next.employeesError = produceOr(c.employeesError, employeesError);
    next.departmentsError = produceOr(c.departmentsError, departmentsError);
    next.clientsError = produceOr(c.clientsError, clientsError);
    return next;
}

} // namespace qv
