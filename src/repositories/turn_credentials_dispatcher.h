#pragma once

#include "models/json.h"
#include "models/user.h"
#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AuthenticationRepository;
class UserRepository;

/**
 * @brief Keeps the stored user's time-limited TURN credentials fresh.
 *
 * While started, a check runs every 600 seconds (the first 600 seconds after start); a
 * check fetches new credentials when none are stored or less than an hour is left, and
 * stores a copy of the user with them. A failed fetch keeps the stored credentials.
 */
class TurnCredentialsDispatcher : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        /// The stored user (UserRepository::getUser).
        std::function<std::optional<User>()> user;
        /// Stores the user (UserRepository::setUser).
        std::function<QCoro::Task<>(User)> storeUser;
        /// The service's answer map with "turnServers", "turnPassword", "turnTtl"
        /// (AuthenticationRepository::getTurnCredentials); throws on failure.
        std::function<QCoro::Task<Json>(QString loginName, QString password, LoginType loginType)> fetch;
        /// Now in whole seconds since the Unix epoch (tests set their own clock).
        std::function<qint64()> now;

        /// The stored user of `users` and the credentials `authentication` fetches (a fetch
        /// fails once that repository is gone); `now` empty is the system clock.
        static Dependencies over(UserRepository *users, AuthenticationRepository *authentication,
            std::function<qint64()> now = {});
    };

    static constexpr std::chrono::seconds checkInterval { 600 };
    static constexpr qint64 refreshMarginSeconds = 3600;

    explicit TurnCredentialsDispatcher(Dependencies dependencies, QObject *parent = nullptr);

    void start();
    void stop();
    bool isStarted() const { return m_timer != nullptr; }
    /// The running check timer (null while stopped).
    const QTimer *checkTimer() const { return m_timer.get(); }

    QCoro::Task<> refreshNowIfNeeded();

private:
    QCoro::Task<> refreshTurnCredentials();

    Dependencies m_deps;
    std::unique_ptr<QTimer> m_timer;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

/// The one dispatcher of the process, created with `dependencies` at the first call; later
/// calls return it and ignore their argument.
TurnCredentialsDispatcher &getTurnCredentialsDispatcher(TurnCredentialsDispatcher::Dependencies dependencies);

} // namespace qv
