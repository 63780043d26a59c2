/*
 * Answers what is known about a caller or a web client by checking the stored records a request
 * needs and then handing the request to the shared inside-info repository or its provider. The
 * checks come before the request, so a missing record ends the call with std::runtime_error and
 * nothing is sent. getCRMEntity goes through this class's own getCallerDataFromCRM and so shares
 * its null check.
 */
#include "repositories/caller_information_repository.h"

#include "app/app_logs.h"
#include "data_providers/api_data_providers/inside_info_api_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/inside_info_repository.h"

#include <stdexcept>

namespace qv {

namespace {
const char *const kArea = "CallerInformationRepository";
}

CallerInformationRepository::CallerInformationRepository(InsideInfoRepository *insideInfo,
    std::shared_ptr<UserDataProvider> users, std::shared_ptr<SettingsDataProvider> settings)
    : m_insideInfo(insideInfo)
    , m_users(std::move(users))
    , m_settings(std::move(settings))
{ }

QCoro::Task<CRMCallData> CallerInformationRepository::getCallerDataFromCRM(QString number,
    std::optional<QString> id, std::optional<QString> leadId, std::optional<QString> externalId)
{
    // The repository is a plain pointer that this class does not own, and it may be null. As this
    // is a coroutine, the exception surfaces when the task is awaited, not at the call.
    if (!m_insideInfo)
        throw std::runtime_error("getCallerDataFromCRM: no inside-info repository");
    co_return co_await m_scope(m_insideInfo->getCallerDataFromCRM(number, id, leadId, externalId));
}

QCoro::Task<std::optional<CRMEntityAnswer>> CallerInformationRepository::getCRMEntity(QString number)
{
    log.d(kArea, QStringLiteral("getCRMEntity: number:") + number);
    const std::optional<User> user = m_users->getUser();
    if (!user)
        throw std::runtime_error("getCRMEntity: no stored user");
    // This nullopt means that nothing was asked. An answer that found no links and no name is a
    // filled pair with two empty halves instead.
    if (!user->crmIntegrationExists())
        co_return std::nullopt;
    // Without ids the lookup goes to the CRM integration by number, after the token check.
    const CRMCallData data = co_await m_scope(getCallerDataFromCRM(number));
    co_return CRMEntityAnswer { CRMEntity::listFromCRMCallData(data), data.getClientName() };
}

QCoro::Task<InsideInfo> CallerInformationRepository::getQEVInsideInfo(QString clientId)
{
    log.d(kArea, QStringLiteral("getQEVInsideInfo: clientId:") + clientId);
    const std::optional<User> user = m_users->getUser();
    if (!user)
        throw std::runtime_error("getQEVInsideInfo: no stored user");
    const std::optional<Settings> settings = m_settings->getSettings();
    if (!settings)
        throw std::runtime_error("getQEVInsideInfo: no stored settings");
    // This path skips the repository's own methods and talks to its provider directly, so both
    // pointers need the check. No mini-CRM token is renewed on the way.
    if (!m_insideInfo || !m_insideInfo->insideInfoProvider())
        throw std::runtime_error("getQEVInsideInfo: no inside-info provider");
    const OstrelSettings &ostrel = settings->ostrelSettings();
    co_return co_await m_scope(
        m_insideInfo->insideInfoProvider()->getQEVInsideInfoData(QString::number(user->id()), clientId,
            ostrel.periodInDays(), ostrel.sessionsLimit(), user->kongAuthKey()));
}

} // namespace qv
