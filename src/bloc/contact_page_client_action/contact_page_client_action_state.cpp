/*
 * Builds the form's states and decides when two of them count as equal. Each factory starts from a
 * default state and fills in what its status needs, so a saved state carries no message and an
 * error state no client.
 */
#include "bloc/contact_page_client_action/contact_page_client_action_state.h"

namespace qv {

ContactPageClientActionState ContactPageClientActionState::loaded(
    bool crmIntegrationExists, bool isDisabledSaveBtn, bool isPhonesFull, Client client)
{
    ContactPageClientActionState s;
    s.status = Status::loaded;
    s.crmIntegrationExists = crmIntegrationExists;
    s.isDisabledSaveBtn = isDisabledSaveBtn;
    s.isPhonesFull = isPhonesFull;
    s.client = std::move(client);
    return s;
}

ContactPageClientActionState ContactPageClientActionState::saved(Client client)
{
    ContactPageClientActionState s;
    s.status = Status::saved;
    s.client = std::move(client);
    return s;
}

ContactPageClientActionState ContactPageClientActionState::error(QString message)
{
    ContactPageClientActionState s;
    s.status = Status::error;
    s.message = std::move(message);
    return s;
}

ContactPageClientActionState ContactPageClientActionState::copyWith(
    Client newClient, std::optional<bool> disabled) const
{
    // Status and flags carry over from this state. With the button disabled, copyWith(c) leaves it
    // disabled, while copyWith(c, false) enables it.
    ContactPageClientActionState s = *this;
    s.client = std::move(newClient);
    if (disabled)
        s.isDisabledSaveBtn = *disabled;
    return s;
}

bool ContactPageClientActionState::operator==(const ContactPageClientActionState &other) const
{
    if (status != other.status)
        return false;
    // The capitalised enumerators share the values of the lower-case ones, so these four cases
    // cover both spellings.
    switch (status) {
    case Status::loading:
        return true;
    case Status::loaded:
        return crmIntegrationExists == other.crmIntegrationExists && client == other.client
            && isDisabledSaveBtn == other.isDisabledSaveBtn;
    case Status::saved:
        return client == other.client;
    case Status::error:
        return message == other.message;
    }
    return false;
}

} // namespace qv
