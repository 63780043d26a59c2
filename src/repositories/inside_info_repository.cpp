/*
 * Looks a caller up in one of two places, the project's CRM integration or the mini-CRM. The user
 * record returned by the token refresh decides which, so the refresh comes first. One source is
 * asked per call: an empty or failed answer from one does not lead to the other.
 */
#include "repositories/inside_info_repository.h"

#include "app/app_logs.h"
#include "data_providers/api_data_providers/inside_info_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/mini_crm_repository.h"

namespace qv {

InsideInfoRepository::InsideInfoRepository(std::shared_ptr<UserDataProvider> userDataProvider,
    std::shared_ptr<SettingsDataProvider> settingsDataProvider,
    std::unique_ptr<InsideInfoAPIDataProvider> insideInfo, std::unique_ptr<MiniCrmAPIDataProvider> miniCrm)
    : m_userDataProvider(std::move(userDataProvider))
    , m_settingsDataProvider(std::move(settingsDataProvider))
    , m_insideInfo(std::move(insideInfo))
    , m_miniCrm(std::move(miniCrm))
{ }

InsideInfoRepository::~InsideInfoRepository() = default;

// The sources take different ids: `leadId` and `externalId` go to the CRM integration, `id` to the
// mini-CRM. An id meant for the other source is ignored apart from the log line.
QCoro::Task<CRMCallData> InsideInfoRepository::getCallerDataFromCRM(QString number, std::optional<QString> id,
    std::optional<QString> leadId, std::optional<QString> externalId)
{
    log.d("InsideInfoRepository",
        QStringLiteral("getCallerDataFromCRM: number:") + number + QStringLiteral(" id:")
            + id.value_or(QString()) + QStringLiteral(" leadId:") + leadId.value_or(QString())
            + QStringLiteral(" externalId:") + externalId.value_or(QString()));
    // This runs before the source is known, so a failing refresh ends the lookup for a project
    // with its own integration too.
    const User user = co_await m_scope(refreshMiniCrmUser(*m_userDataProvider, *m_miniCrm));
    if (user.crmIntegrationExists()) {
        co_return co_await m_scope(m_insideInfo->getCallerDataFromCRM(
            QString::number(user.id()), number, leadId.value_or(QString()), externalId.value_or(QString())));
    }
    co_return co_await m_scope(m_miniCrm->getCallerDataFromMiniCRM(user, number, id));
}

} // namespace qv
