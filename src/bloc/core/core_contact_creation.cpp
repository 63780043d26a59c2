#include "bloc/core/core_contact_creation.h"

#include "bloc/contact_page_client_action/client_card_openers.h"

namespace qv {

CoreContactCreation::CoreContactCreation(QObject *parent)
    : QObject(parent)
{ }

int CoreContactCreation::open()
{
    if (!m_navigator || !m_contactBook)
        return 0;
    const auto *loaded = std::get_if<ContactBookLoadedState>(&m_contactBook->state());
    if (!loaded)
        return 0;
    NewClientCard card;
    card.projectId = loaded->user.xProjectId();
    card.crmIntegrationExists = loaded->crmIntegrationExists;
    card.isDisabledSaveBtn = true;
    const int routeId = openNewClientForm(*m_navigator, card);
    QPointer<ContactBookBloc> book(m_contactBook);
    whenClientSaved(*m_navigator, routeId, this, [book] {
        if (book && !book->isClosed())
            book->reloadShowingLoading();
    });
    return routeId;
}

} // namespace qv
