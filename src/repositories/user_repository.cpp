#include "repositories/user_repository.h"

#include "api/api_exception.h"
#include "app/app_logs.h"

namespace qv {

UserStatusBackend::~UserStatusBackend() = default;

UserRepository::UserRepository(
    std::shared_ptr<UserDataProvider> userDataProvider, std::shared_ptr<UserStatusBackend> backend)
    : m_userDataProvider(std::move(userDataProvider))
    , m_backend(std::move(backend))
{ }

UserRepository::~UserRepository() = default;

std::optional<User> UserRepository::getUser() const
{
    log.d(this, QStringLiteral("getUser"));
    return m_userDataProvider->getUser();
}

QCoro::Task<> UserRepository::setUser(User user)
{
    log.d(this, QStringLiteral("setUser"));
    co_await m_scope(m_userDataProvider->setUser(user));
}

QCoro::Task<StatusReport> UserRepository::sendVytSipStatus(std::optional<qint64> customStatusId)
{
    log.d(this, QStringLiteral("sendVytSipStatus"));
    StatusReport report = StatusReport::undelivered;
    try {
        const auto user = m_userDataProvider->getUser();
        if (!user)
            throw std::runtime_error("no stored user");
        if (!m_backend)
            throw std::runtime_error("no status backend");
        const bool taken = co_await m_scope(m_backend->setVytSipStatus(
            QString::number(user->id()), user->qevSip(), user->appStatus().isOnline(), customStatusId));
        co_return taken ? StatusReport::accepted : StatusReport::refused;
    } catch (const OwnerGone &) {
        throw;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        log.e(this, QStringLiteral("sendVytSipStatus"), LogError::withStack(failure));
        report = failedReport(failure);
    }
    co_return report;
}

StatusReport UserRepository::failedReport(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ErrorResponse &) {
        // The service read the report and said why it does not take it (a custom status
        // deleted in the meantime, say): sending it again would only be refused again.
        return StatusReport::refused;
    } catch (const UnableToProcess &) {
        // The service's answer, whose result is no flag.
        return StatusReport::refused;
    } catch (...) {
        // No answer of the service's own: it could not be reached, the connection ended before
        // its answer, no answer came in time, a gateway on the way answered with an HTTP error
        // (a 502 or a 504 says nothing of whether the service took the status), or what came
        // was no JSON. What it holds is unknown, so the report is owed to it.
        return StatusReport::undelivered;
    }
}

std::optional<ActualSipStatus> UserRepository::readActualSipStatus(const Json &answer)
{
    if (!answer.is_object())
        throw std::runtime_error("the status answer is not an object");
    const auto typeIt = answer.find("statusType");
    if (typeIt == answer.end() || typeIt->is_null())
        return std::nullopt;
    if (!typeIt->is_string())
        throw std::runtime_error("statusType is not a text");
    ActualSipStatus status;
    status.statusType = toQString(typeIt->get<std::string>());
    const auto idIt = answer.find("customStatusId");
    if (idIt != answer.end()) {
        if (idIt->is_number_integer()) {
            status.customStatusId = idIt->get<qint64>();
        } else if (idIt->is_string()) {
            bool ok = false;
            const qint64 id = toQString(idIt->get<std::string>()).toLongLong(&ok, 10);
            if (ok)
                status.customStatusId = id;
        }
    }
    const auto initiatorIt = answer.find("changeStatusInitiator");
    if (initiatorIt != answer.end() && !initiatorIt->is_null()) {
        if (!initiatorIt->is_string())
            throw std::runtime_error("changeStatusInitiator is not a text");
        status.changeStatusInitiator
            = changeStatusInitiatorFromText(toQString(initiatorIt->get<std::string>()));
    }
    return status;
}

QCoro::Task<std::optional<ActualSipStatus>> UserRepository::getActualSipStatus()
{
    log.d(this, QStringLiteral("getActualSipStatus"));
    try {
        const auto user = m_userDataProvider->getUser();
        if (!user)
            throw std::runtime_error("no stored user");
        if (!m_backend)
            throw std::runtime_error("no status backend");
        const auto answer
            = co_await m_scope(m_backend->getActualSipStatus(QString::number(user->id()), user->qevSip()));
        if (log.isLogging())
            log.d(this,
                QStringLiteral("getActualSipStatus result: ")
                    + (answer ? toQString(answer->dump()) : QStringLiteral("null")));
        if (!answer || answer->is_null())
            co_return std::nullopt;
        co_return readActualSipStatus(*answer);
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("getActualSipStatus"), LogError::withStack(error));
    }
    co_return std::nullopt;
}

QCoro::Task<QList<AppStatus>> UserRepository::getCustomStatusesCached(
    std::function<void(const QList<AppStatus> &)> onDeferredDone)
{
    log.d(this, QStringLiteral("getCustomStatusesCached"));
    // Named first: g++ 12 destroys the temporaries of a co_await expression twice.
    CallbackCache<QList<AppStatus>>::Fetch fetch = [this]() { return getCustomStatuses(); };
    CallbackCache<QList<AppStatus>>::Callback deferred = [onDeferredDone](const QList<AppStatus> &list) {
        if (onDeferredDone)
            onDeferredDone(list);
    };
    co_return co_await m_scope(m_customStatusesCache.get(std::move(fetch), std::move(deferred)));
}

QCoro::Task<QList<AppStatus>> UserRepository::getCustomStatuses()
{
    log.d(this, QStringLiteral("getCustomStatuses"));
    const auto user = m_userDataProvider->getUser();
    if (!user)
        throw std::runtime_error("no stored user");
    if (!m_backend)
        throw std::runtime_error("no status backend");
    co_return co_await m_scope(m_backend->getCustomStatusesList(user->id()));
}

void UserRepository::dispose()
{
    log.d(this, QStringLiteral("dispose"));
    m_customStatusesCache.dispose();
}

} // namespace qv
