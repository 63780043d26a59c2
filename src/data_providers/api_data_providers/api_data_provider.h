#pragma once

#include "api/api_client.h"
#include "data_providers/provider_operation.h"
#include "services/helpers/task_scope.h"

#include <QObject>
#include <QString>

#include <memory>
#include <utility>

namespace qv {

/**
 * @brief Base of every API data provider: it owns one ApiClient of its own, so that error
 * counters and added headers never pass from one provider to another.
 *
 * Every operation is written as one call of operation() (runOperation for this provider):
 *
 *     QCoro::Task<bool> X::closeDialog(QString dialogId)
 *     {
 *         return operation(QStringLiteral("closeDialog"),
 *             QStringLiteral("closeDialog: dialogId:") + dialogId,
 *             [this, dialogId]() -> QCoro::Task<bool> {
 *                 const ApiResponse response = co_await apiClient().rpc(...);
 *                 co_return readYesNo(response.data.at("result"));
 *             });
 *     }
 *
 * It logs the line at debug level, runs the body in one guarded block, and on failure logs
 * the operation's name at error level with the stack trace and throws the ApiException the
 * failure becomes (an ApiException, an ErrorResponse among them, passes unchanged), unless
 * the operation asks for another OnFailure.
 */
class APIDataProvider : public QObject
{
    Q_OBJECT

public:
    explicit APIDataProvider(std::unique_ptr<ApiClient> client, QObject *parent = nullptr);
    ~APIDataProvider() override;

    ApiClient &apiClient() const { return *m_client; }

    /// The local date daysPeriod × 24 hours ago, as "yyyy-MM-dd".
    QString getDateFrom(int daysPeriod) const;

protected:
    /// Runs one operation of this provider (see runOperation and the class comment).
    template<class Body>
    auto operation(
        QString name, QString debugLine, Body body, OnFailure onFailure = OnFailure::logAndConvert) const
    {
        return runOperation(LogWho(this), std::move(name), std::move(debugLine), std::move(body), onFailure);
    }

private:
    std::unique_ptr<ApiClient> m_client;

protected:
    /// The provider's work; last, so that it ends before the client goes.
    TaskScope m_scope;
};

} // namespace qv
