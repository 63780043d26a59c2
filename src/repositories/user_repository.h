#pragma once

#include "data_providers/store_data_providers/user_data_provider.h"
#include "models/app_status.h"
#include "services/cache/callback_cache.h"
#include "services/helpers/task_scope.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

/**
 * @brief The service calls about the agent's status that UserRepository needs: the status
 * report to the call-distribution module, the status the service holds, the project's
 * custom statuses. The backend's data providers implement it; the app wires them in.
 */
class UserStatusBackend
{
public:
    virtual ~UserStatusBackend();

    virtual QCoro::Task<bool> setVytSipStatus(
        QString projectId, QString qevSip, bool online, std::optional<qint64> customStatusId)
        = 0;
    /// The service's answer object, or none.
    virtual QCoro::Task<std::optional<Json>> getActualSipStatus(QString projectId, QString qevSip) = 0;
    virtual QCoro::Task<QList<AppStatus>> getCustomStatusesList(qint64 projectId) = 0;
};

/// What became of a status report.
enum class StatusReport {
    accepted, ///< the service took the status
    /// the service answered that it does not take it ("false", a result that is no flag, a
    /// JSON-RPC error object)
    refused,
    /// no answer of the service's own came (no connection, the connection dropped, a time-out,
    /// an HTTP error status, a body that is no JSON)
    undelivered,
};

/// The status the service holds for the agent.
struct ActualSipStatus
{
    QString statusType;
    std::optional<qint64> customStatusId;
    std::optional<ChangeStatusInitiator> changeStatusInitiator;

    bool operator==(const ActualSipStatus &) const = default;
};

/**
 * @brief The stored user and the status operations that need it, with the custom statuses
 * cached for five seconds.
 */
class UserRepository
{
public:
    UserRepository(
        std::shared_ptr<UserDataProvider> userDataProvider, std::shared_ptr<UserStatusBackend> backend);
    ~UserRepository();

    std::optional<User> getUser() const;
    QCoro::Task<> setUser(User user);
    /// Whether the service took the report, refused it, or never answered it.
    QCoro::Task<StatusReport> sendVytSipStatus(std::optional<qint64> customStatusId);
    /// None on any error or when the service holds no status type.
    QCoro::Task<std::optional<ActualSipStatus>> getActualSipStatus();
    QCoro::Task<QList<AppStatus>> getCustomStatusesCached(
        std::function<void(const QList<AppStatus> &)> onDeferredDone = {});
    /// Always fetched; errors are passed on.
    QCoro::Task<QList<AppStatus>> getCustomStatuses();
    void dispose();

    /// Reads the service's status answer (public for its table of cases).
    static std::optional<ActualSipStatus> readActualSipStatus(const Json &answer);
    /// What a failed status report became: an answer of the service's own (a JSON-RPC error
    /// object, a result that is no flag) refuses the status; anything else (an HTTP error, a
    /// body that is no JSON, no answer at all) leaves it undelivered (public for its table of
    /// cases).
    static StatusReport failedReport(std::exception_ptr failure);

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::shared_ptr<UserStatusBackend> m_backend;
    CallbackCache<QList<AppStatus>> m_customStatusesCache { std::chrono::seconds(5) };
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
