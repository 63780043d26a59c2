#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/crm/crm_call_data.h"
#include "models/inside_info/inside_info.h"

#include <QCoro/QCoroTask>

namespace qv {

/**
 * @brief What the service knows about the person on the line: the caller's data from the
 * project's CRM integration and the visitor insight from the analytics service.
 */
class InsideInfoAPIDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    explicit InsideInfoAPIDataProvider(std::unique_ptr<ApiClient> client = {}, QObject *parent = nullptr);

    /// A known lead or CRM contact (non-empty id) is looked up by its id alone.
    QCoro::Task<CRMCallData> getCallerDataFromCRM(
        QString projectId, QString number, QString leadId, QString externalId);
    /// The empty record when the analytics service knows nothing of the client (code 32404).
    QCoro::Task<InsideInfo> getQEVInsideInfoData(
        QString projectId, QString clientId, QString periodInDays, QString allSessionsLimit, QString apikey);
};

} // namespace qv
