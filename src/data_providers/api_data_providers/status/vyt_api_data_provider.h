#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

/**
 * @brief Reports the agent's availability to the service and asks which status the
 * service holds for the agent.
 */
class VYTAPIDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    explicit VYTAPIDataProvider(std::unique_ptr<ApiClient> client = {}, QObject *parent = nullptr);

    /// "catchVytSipStatus"; the project id goes out as text, once (a lost connection fails it,
    /// never repeats it: DeliveryUnknown once it had gone out). Returns the service's flag.
    QCoro::Task<bool> setVytSipStatus(QString projectId, QString sip, bool isOnline,
        std::optional<qint64> customStatusId, std::optional<bool> isOffline = std::nullopt);
    /// "getActualSipStatus"; the result object, or none for any other result.
    QCoro::Task<std::optional<Json>> getActualSipStatus(qint64 projectId, QString sip);
};

} // namespace qv
