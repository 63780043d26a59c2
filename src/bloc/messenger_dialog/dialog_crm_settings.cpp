/*
 * Copies three CRM flags out of the user at construction and keeps no pointer to it; null leaves
 * them false.
 */
#include "bloc/messenger_dialog/dialog_crm_settings.h"

#include "models/user.h"

namespace qv {

DialogCrmSettings::DialogCrmSettings(const User *user, QObject *parent)
    : QObject(parent)
{
    if (!user)
        return;
    m_exists = user->crmIntegrationExists();
    m_enabled = user->crmIntegrationEnabled();
    m_requestsDisabled = user->disableRequestContactsDataToCRM();
}

} // namespace qv
