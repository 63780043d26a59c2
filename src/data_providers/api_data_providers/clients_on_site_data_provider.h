#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/inside_info/client_on_site.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace qv {

/// The visitors who are on the customer's web site now ("getRealtimeUsers").
class ClientsOnSiteDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    explicit ClientsOnSiteDataProvider(std::unique_ptr<ApiClient> client = {}, QObject *parent = nullptr);

    /// In the answer's key order; `{}` or `[]` is an empty list; a visitor that cannot be
    /// read is logged and skipped.
    QCoro::Task<QList<ClientOnSite>> getClientOnSiteList(qint64 projectId);
};

} // namespace qv
