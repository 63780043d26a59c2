/*
 * Checks on a timer whether the stored user's TURN credentials are close to expiry and, if so,
 * fetches new ones and stores them in a copy of the user. A tick runs refreshNowIfNeeded, which
 * decides by turnTtl, and refreshTurnCredentials then does the fetching, checking and storing. The
 * outside world is reached through the functions in Dependencies, and the coroutines run under
 * m_scope. A failed refresh is logged and leaves turnTtl as it was, so the next tick tries again.
 */
#include "repositories/turn_credentials_dispatcher.h"

#include "app/app_logs.h"
#include "repositories/authentication_repository.h"
#include "repositories/user_repository.h"

#include <QDateTime>
#include <QPointer>

#include <stdexcept>

namespace qv {

TurnCredentialsDispatcher::Dependencies TurnCredentialsDispatcher::Dependencies::over(
    UserRepository *users, AuthenticationRepository *authentication, std::function<qint64()> now)
{
    // QPointer becomes null when the repository is destroyed, so a later fetch throws instead of
    // using a dangling pointer.
    QPointer<AuthenticationRepository> fetcher(authentication);
    Dependencies deps;
    // users is captured as a raw pointer here and in storeUser, so it must outlive the dispatcher
    // that uses these functions.
    deps.user = [users] { return users->getUser(); };
    deps.storeUser = [users](User stored) { return users->setUser(std::move(stored)); };
    deps.fetch = [fetcher](QString login, QString password, LoginType type) -> QCoro::Task<Json> {
        if (!fetcher)
            throw std::runtime_error("the authentication repository is gone");
        co_return co_await fetcher->getTurnCredentials(login, password, type);
    };
    deps.now = std::move(now);
    return deps;
}

TurnCredentialsDispatcher::TurnCredentialsDispatcher(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    // over() may hand on an empty clock, so the default is settled here. The other functions may
    // stay empty and are tested where they are used.
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentSecsSinceEpoch(); };
}

void TurnCredentialsDispatcher::start()
{
    log.d(this, QStringLiteral("start: Starting TURN credentials refresh"));
    // Assigning a new timer destroys one that is already running, so a second start begins the
    // interval again and does not add a second tick.
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(checkInterval);
    connect(m_timer.get(), &QTimer::timeout, this, [this] {
        // Each tick runs on its own; refreshNowIfNeeded catches its failures.
        m_scope.start(refreshNowIfNeeded());
    });
    m_timer->start();
}

void TurnCredentialsDispatcher::stop()
{
    log.d(this, QStringLiteral("stop: Stopping TURN credentials refresh"));
    // Only the ticks end here; a refresh already running in m_scope is not cancelled.
    m_timer.reset();
}

QCoro::Task<> TurnCredentialsDispatcher::refreshNowIfNeeded()
{
    log.d(this, QStringLiteral("refreshNowIfNeeded: Checking if TURN credentials need refresh"));
    const std::optional<User> user = m_deps.user ? m_deps.user() : std::nullopt;
    if (!user) {
        log.w(this, QStringLiteral("refreshNowIfNeeded: User is null, skipping refresh"));
        co_return;
    }
    const std::optional<qint64> ttl = user->fields().turnTtl;
    if (!ttl) {
        log.d(this, QStringLiteral("refreshNowIfNeeded: turnTtl is null, fetching credentials"));
    } else {
        const qint64 now = m_deps.now();
        // turnTtl is a moment in epoch seconds, not a duration. With now at 1700000000, a turnTtl
        // of 1700003600 leaves 3600 and is skipped, while 1700003599 leaves 3599 and is refreshed.
        // A moment already past gives a negative value and is refreshed too.
        const qint64 left = *ttl - now;
        log.d(this,
            QStringLiteral("refreshNowIfNeeded: turnTtl=%1, currentTime=%2, timeUntilExpiry=%3s")
                .arg(*ttl)
                .arg(now)
                .arg(left));
        if (left >= refreshMarginSeconds) {
            log.d(this,
                QStringLiteral(
                    "refreshNowIfNeeded: TURN credentials are still valid for %1s, skipping refresh")
                    .arg(left));
            co_return;
        }
        log.d(this,
            QStringLiteral(
                "refreshNowIfNeeded: TURN credentials expire in less than 1 hour (%1s), refreshing")
                .arg(left));
    }
    co_await m_scope(refreshTurnCredentials());
}

namespace {

// A key of the answer: absent (or null) gives none; a value of another kind throws.
template<class T> std::optional<T> answerValue(const Json &answer, const char *key)
{
    if (!answer.contains(key) || answer[key].is_null())
        return std::nullopt;
    const Json &value = answer[key];
    if constexpr (std::is_same_v<T, qint64>) {
        // A quoted number or one with a fraction part, such as 1700000000.0, is refused, not
        // converted.
        if (!value.is_number_integer())
            throw std::runtime_error(std::string(key) + " is not an integer");
        return value.get<qint64>();
    } else if constexpr (std::is_same_v<T, QString>) {
        if (!value.is_string())
            throw std::runtime_error(std::string(key) + " is not a text");
        return toQString(value.get<std::string>());
    } else {
        // This branch takes every other T but builds a QStringList, so a further value type needs
        // a branch of its own above.
        if (!value.is_array())
            throw std::runtime_error(std::string(key) + " is not a list");
        QStringList list;
        for (const Json &item : value) {
            if (!item.is_string())
                throw std::runtime_error(std::string(key) + " holds a value that is not a text");
            list << toQString(item.get<std::string>());
        }
        return list;
    }
}

} // namespace

QCoro::Task<> TurnCredentialsDispatcher::refreshTurnCredentials()
{
    const std::optional<User> user = m_deps.user ? m_deps.user() : std::nullopt;
    if (!user) {
        log.w(this, QStringLiteral("_refreshTurnCredentials: User is null, skipping refresh"));
        co_return;
    }
    log.d(this,
        QStringLiteral("_refreshTurnCredentials: Refreshing TURN credentials for user ") + user->username());
    try {
        // Thrown inside the try, so a missing function is logged like a failed fetch.
        if (!m_deps.fetch || !m_deps.storeUser)
            throw std::runtime_error("no TURN credentials service");
        const Json answer = co_await m_scope(
            m_deps.fetch(user->getUserNameForLogin(), user->password(), user->loginType()));
        if (!answer.is_object())
            throw std::runtime_error("the answer is not a map");
        // All three values are read before anything is stored: if turnServers holds one item that
        // is not a text, the new password and turnTtl are dropped as well.
        const auto ttl = answerValue<qint64>(answer, "turnTtl");
        const auto password = answerValue<QString>(answer, "turnPassword");
        const auto servers = answerValue<QStringList>(answer, "turnServers");
        User::Changes changes;
        changes.turnTtl = valueOf(ttl);
        changes.turnPassword = valueOf(password);
        changes.turnServers = valueOf(servers);
        co_await m_scope(m_deps.storeUser(user->copyWith(changes)));
        log.d(this, QStringLiteral("_refreshTurnCredentials: TURN credentials updated successfully"));
    } catch (const OwnerGone &) {
        // Passed on ahead of the general handlers, which log with this.
        throw;
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("_refreshTurnCredentials: Failed to refresh TURN credentials"),
            LogError(error));
    } catch (...) {
        log.e(this, QStringLiteral("_refreshTurnCredentials: Failed to refresh TURN credentials"));
    }
}

TurnCredentialsDispatcher &getTurnCredentialsDispatcher(TurnCredentialsDispatcher::Dependencies dependencies)
{
    // Created with new and never deleted, so its destructor does not run among the static objects
    // torn down at exit.
    static TurnCredentialsDispatcher *dispatcher = new TurnCredentialsDispatcher(std::move(dependencies));
    return *dispatcher;
}

} // namespace qv
