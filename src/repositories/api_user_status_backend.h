#pragma once

#include "data_providers/api_data_providers/status/custom_status_data_provider.h"
#include "data_providers/api_data_providers/status/vyt_api_data_provider.h"
#include "repositories/user_repository.h"
#include "services/helpers/task_scope.h"

#include <memory>

namespace qv {

/// The user repository's status calls served by the two status providers.
class ApiUserStatusBackend : public UserStatusBackend
{
public:
    ApiUserStatusBackend(
        std::shared_ptr<VYTAPIDataProvider> vyt, std::shared_ptr<CustomStatusDataProvider> statuses);

    QCoro::Task<bool> setVytSipStatus(
        QString projectId, QString qevSip, bool online, std::optional<qint64> customStatusId) override;
    QCoro::Task<std::optional<Json>> getActualSipStatus(QString projectId, QString qevSip) override;
    QCoro::Task<QList<AppStatus>> getCustomStatusesList(qint64 projectId) override;

private:
    std::shared_ptr<VYTAPIDataProvider> m_vyt;
    std::shared_ptr<CustomStatusDataProvider> m_statuses;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
