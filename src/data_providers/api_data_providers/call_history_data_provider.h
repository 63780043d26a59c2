#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/call_history/call_abstract.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace qv {

/**
 * @brief The two lists of the call history: the project's missed calls (reports service)
 * and the agent's own calls (REST call list).
 */
class CallHistoryDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    explicit CallHistoryDataProvider(std::unique_ptr<ApiClient> client = {}, QObject *parent = nullptr);

    /// Newest first; `periodInDays` and `callsLimit` are decimal texts.
    QCoro::Task<QList<MissedCall>> getMissedCallList(
        QString periodInDays, QString callsLimit, qint64 projectId, qint64 userId, QString apikey);
    /// The agent's own calls from the date `periodInDays` days back.
    QCoro::Task<QList<MyCall>> getMyCallList(
        QString periodInDays, QString callsLimit, QString extensionNumber, QString authKey);

    /// The own-calls address; every value is percent-encoded (public for its test).
    static QString myCallsUrl(const QString &base, const QString &from, const QString &extensionNumber,
        const QString &authKey, const QString &callsLimit);
};

} // namespace qv
