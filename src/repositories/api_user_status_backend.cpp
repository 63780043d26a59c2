/*
 * Forwards the status calls of the user repository to the providers, running each request in the
 * task scope. Failures are not caught here, so they reach whoever awaits the returned task.
 */
#include "repositories/api_user_status_backend.h"

namespace qv {

ApiUserStatusBackend::ApiUserStatusBackend(
    std::shared_ptr<VYTAPIDataProvider> vyt, std::shared_ptr<CustomStatusDataProvider> statuses)
    : m_vyt(std::move(vyt))
    , m_statuses(std::move(statuses))
{ }

QCoro::Task<bool> ApiUserStatusBackend::setVytSipStatus(
    QString projectId, QString qevSip, bool online, std::optional<qint64> customStatusId)
{
    co_return co_await m_scope(
        m_vyt->setVytSipStatus(std::move(projectId), std::move(qevSip), online, customStatusId));
}

QCoro::Task<std::optional<Json>> ApiUserStatusBackend::getActualSipStatus(QString projectId, QString qevSip)
{
    // The service takes the project id as a number here.
    bool ok = false;
    // "4711" goes out as 4711, while an empty, non-numeric or overflowing id clears ok and goes
    // out as 0.
    const qint64 id = projectId.toLongLong(&ok);
    co_return co_await m_scope(m_vyt->getActualSipStatus(ok ? id : 0, std::move(qevSip)));
}

QCoro::Task<QList<AppStatus>> ApiUserStatusBackend::getCustomStatusesList(qint64 projectId)
{
    co_return co_await m_scope(m_statuses->getCustomStatusesList(projectId));
}

} // namespace qv
