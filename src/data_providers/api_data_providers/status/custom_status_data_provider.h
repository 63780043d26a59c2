#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/app_status.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace qv {

/// The project's custom agent statuses ("getCustomStatuses").
class CustomStatusDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    explicit CustomStatusDataProvider(std::unique_ptr<ApiClient> client = {}, QObject *parent = nullptr);

    /// In answer order; null is an empty list; an element that cannot be read is skipped.
    QCoro::Task<QList<AppStatus>> getCustomStatusesList(qint64 projectId);
};

} // namespace qv
