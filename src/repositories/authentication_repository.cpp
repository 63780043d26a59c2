/*
 * Ties the authentication service to the stored user and settings and reports the outcome as
 * statuses. A sign-in goes through login, which returns the accounts, and then authorization,
 * which stores the chosen one and reports it. refreshUser repeats the login with the stored
 * credentials and turns certain failures into a logout, which clears the stores. Statuses pass
 * through addStatus, which keeps them until checkUser sets a listener and drops them after
 * dispose. Requests to the service run in the task scope.
 */
#include "repositories/authentication_repository.h"

#include "api/api_response.h"
#include "app/app_debug.h"
#include "app/app_logs.h"
#include "app/app_window_manager.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "models/debug_level.h"
#include "models/settings/settings.h"

#include <QDateTime>

namespace qv {

namespace {

// The sign-out cause for a failed refresh; none keeps the user signed in.
std::optional<LogoutInitiator> logoutCauseOf(std::exception_ptr failure)
{
    // The rethrow lets the handlers sort the failure by its type. The first one that fits wins, so
    // ErrorResponse must stay behind the more specific types.
    try {
        std::rethrow_exception(failure);
    } catch (const TooManyRequests &) {
        return LogoutInitiator::tooManyRequests;
    } catch (const Conflict &) {
        return LogoutInitiator::httpConflict;
    } catch (const NotFound &) {
        return LogoutInitiator::notFound;
    } catch (const UnauthorizedRequest &) {
        return LogoutInitiator::unauthorized;
    } catch (const ErrorResponse &) {
        return LogoutInitiator::authError;
    } catch (...) {
        // A plain std::runtime_error, such as the one refreshUser throws for a missing project,
        // ends here and signs nobody out.
        return std::nullopt;
    }
}

} // namespace

AuthenticationRepository::AuthenticationRepository(std::unique_ptr<AuthenticationAPIDataProvider> provider,
    std::shared_ptr<SettingsDataProvider> settings, std::shared_ptr<UserDataProvider> users,
    std::unique_ptr<GoogleSignInDataProvider> googleSignIn, QObject *parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_settings(std::move(settings))
    , m_users(std::move(users))
    , m_googleSignIn(std::move(googleSignIn))
{ }

AuthenticationRepository::~AuthenticationRepository() = default;

// Every status goes through here. Without a listener it is buffered in order of arrival, and once
// the repository is closed it is dropped.
void AuthenticationRepository::addStatus(AuthenticationStatus status)
{
    if (m_closed)
        return;
    if (m_listener)
        m_listener(status);
    else
        m_buffer.push_back(status);
}

QCoro::Task<QList<Account>> AuthenticationRepository::login(
    QString username, QString password, LoginType loginType)
{
    log.d(this, QStringLiteral("login"));
    Q_EMIT signInStarted();
    try {
        QList<Account> accounts = co_await m_scope(m_provider->login(username, password, loginType));
        // Not waited for: the sign-in's own writes come later and are waited for.
        m_settings->setDefaultSettings();
        co_return accounts;
    } catch (...) {
        // The co_await stands inside the try, so a failure of the running request lands here as
        // well, and the settings have not been reset by then.
        ApiResponse::rethrowAsApiException(std::current_exception());
    }
}

QCoro::Task<QString> AuthenticationRepository::authSips(QString username, QString password, QStringList sips,
    LoginType loginType, qint64 projectId, std::optional<QString> veskId)
{
    log.d(this, QStringLiteral("authSips"));
    co_return co_await m_scope(m_provider->authSips(username, password, sips, loginType, projectId, veskId));
}

QCoro::Task<> AuthenticationRepository::storeAccountSettings(const Account &account)
{
    // An account without settings of its own gets the defaults, so settings of an earlier account
    // do not linger.
    return m_settings->setSettings(account.settings() ? *account.settings() : Settings::defaultState());
}

// Replaces the account list inside the settings that are stored now, so it must run after
// storeAccountSettings, which overwrites the settings as a whole. As this is not a coroutine, a
// missing settings entry throws at the call itself, before there is a task to await.
QCoro::Task<> AuthenticationRepository::setAccountsInSettings(const QList<Account> &accounts)
{
    log.d(this, QStringLiteral("_setAccountsInSettings"));
    const auto settings = m_settings->getSettings();
    if (!settings)
        throw std::runtime_error("_setAccountsInSettings: no settings are stored");
    Settings::Changes changes;
    changes.accountsSettings = settings->accountsSettings().copyWith(accounts);
    return m_settings->setSettings(settings->copyWith(changes));
}

QCoro::Task<> AuthenticationRepository::authorization(User user, QList<Account> accounts)
{
    log.d(this, QStringLiteral("authorization"));
    // The id of a user is the id of its account, so this finds the account that was chosen.
    // Nothing has been written yet when the search fails.
    const auto account = std::find_if(
        accounts.begin(), accounts.end(), [&user](const Account &a) { return a.id() == user.id(); });
    if (account == accounts.end())
        throw std::runtime_error("authorization: the user's project is not among the accounts");
    co_await m_scope(storeAccountSettings(*account));
    co_await m_scope(setAccountsInSettings(accounts));
    co_await m_scope(m_users->setUser(user));
    // Reported only after all three writes have succeeded. A failed write leaves through its
    // exception without a status, and the writes before it stay in place.
    addStatus(AuthenticationStatus::authenticated);
}

void AuthenticationRepository::startLogout(LogoutInitiator initiator)
{
    // Runs alongside the caller; its failure is logged, not thrown.
    m_scope.start(logout(initiator), [this](std::exception_ptr failure) {
        log.e(this, QStringLiteral("logout"), LogError::withStack(failure));
    });
}

QCoro::Task<> AuthenticationRepository::refreshUser()
{
    log.d(this, QStringLiteral("refreshUser"));
    const auto stored = m_users->getUser();
    if (!stored) {
        log.d(this, QStringLiteral("refreshUser: status logout user:null"));
        // The sign-out is started and not awaited, so this task ends normally, perhaps before the
        // sign-out does.
        startLogout(LogoutInitiator::userNotFound);
        co_return;
    }
    log.d(this, QStringLiteral("refreshUser: set user"));
    // C++ does not allow co_await inside a catch handler. The failure is therefore kept here, and
    // the sign-out that may follow is awaited after the try block.
    std::exception_ptr failure;
    try {
        const QList<Account> accounts = co_await m_scope(
            m_provider->login(stored->getUserNameForLogin(), stored->password(), stored->loginType()));
        const auto account = std::find_if(
            accounts.begin(), accounts.end(), [&stored](const Account &a) { return a.id() == stored->id(); });
        if (account == accounts.end())
            throw std::runtime_error("refreshUser: the stored project is not among the accounts");
        const DebugLevel level = debugLevelFromInt(account->debugLevelCode());
        // The account decides about logging at each refresh: level none also deletes the logs that
        // exist, any other level turns debug logging on.
        if (level == DebugLevel::none) {
            appDebug.setDebugMode(DebugLevel::none);
            co_await m_scope(log.deleteLogsIfExists());
        } else {
            appDebug.setDebugMode(level);
            co_await m_scope(log.enableDebugLogging());
        }
        co_await m_scope(storeAccountSettings(*account));
        co_await m_scope(setAccountsInSettings(accounts));
        // Read again because the stored user can change or vanish while the calls above are
        // awaited. A do-not-disturb time set in the meantime is thus kept instead of being
        // overwritten from the older copy.
        const auto actual = m_users->getUser();
        if (!actual) {
            log.d(this, QStringLiteral("status logout actualUser is null"));
            co_await m_scope(logout(LogoutInitiator::userNotFound));
            throw UserDataNotFoundException();
        }
        // Account data comes from the service's new answer, while status, credentials, SIP and
        // login type are carried over from the stored user.
        co_await m_scope(m_users->setUser(User::fromAccount(*account, actual->appStatus(), actual->username(),
            actual->password(), actual->qevPassword(), actual->qevSip(), actual->dndUntil(), std::nullopt,
            actual->loginType())));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    log.e(this, QStringLiteral("refreshUser"), LogError::withStack(failure));
    const auto cause = logoutCauseOf(failure);
    // The caller sees the failure in both cases; the cause only decides whether a sign-out comes
    // first. NotFound, for example, signs out with notFound and is then thrown again.
    if (!cause)
        std::rethrow_exception(failure);
    co_await m_scope(logout(*cause));
    std::rethrow_exception(failure);
}

QCoro::Task<> AuthenticationRepository::logout(LogoutInitiator initiator)
{
    log.i(this,
        QStringLiteral("logout: initiator:") + enumName(initiator) + QStringLiteral(" at:")
            + QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    // Must come before the stores are cleared, since the SIP and the id are taken from the stored
    // user. Without a stored user the service is not called and only the local part runs.
    if (const auto user = m_users->getUser()) {
        QStringList sips;
        sips << user->qevSip();
        co_await m_scope(m_provider->logout(sips, user->id(), initiator));
    }
    // Not waited for: a store that is still keeping a new key must not hold the sign-out
    // back; a failure reaches the user through the store.
    m_users->clear();
    m_settings->clear();
    appDebug.setDebugMode(DebugLevel::none);
    // Only sipConflict gets a status of its own; other initiators, such as tooManyRequests, are
    // reported as plain unauthenticated.
    addStatus(initiator == LogoutInitiator::sipConflict ? AuthenticationStatus::conflictUnauthenticated
                                                        : AuthenticationStatus::unauthenticated);
    appWindowManager.setPreventClose(false);
}

QCoro::Task<Json> AuthenticationRepository::getTurnCredentials(
    QString username, QString password, LoginType loginType)
{
    log.d(this, QStringLiteral("getTurnCredentials"));
    co_return co_await m_scope(m_provider->getTurnCredentials(username, password, loginType));
}

QCoro::Task<bool> AuthenticationRepository::requestToGoogleSignIn(GoogleSignInArgs args)
{
    log.d(this, QStringLiteral("requestToGoogleSignIn"));
    co_return co_await m_scope(m_googleSignIn->requestToGoogleSignIn(std::move(args)));
}

void AuthenticationRepository::checkUser(StatusListener listener)
{
    log.d(this, QStringLiteral("checkUser"));
    m_listener = std::move(listener);
    // The current state first, then whatever was added before anyone listened.
    std::vector<AuthenticationStatus> earlier;
    // The swap empties the buffer before anything is delivered, so a listener that calls back into
    // this class cannot disturb the loops below.
    earlier.swap(m_buffer);
    if (!m_users->getUser()) {
        log.d(this, QStringLiteral("checkUser: status logout user:null"));
        // Here the earlier statuses go first, because the current state is only reported by the
        // logout started after them.
        for (auto status : earlier)
            addStatus(status);
        startLogout(LogoutInitiator::userNotFound);
        return;
    }
    // With a stored user and a buffered unauthenticated, the listener gets authenticated and then
    // unauthenticated.
    addStatus(AuthenticationStatus::authenticated);
    for (auto status : earlier)
        addStatus(status);
}

void AuthenticationRepository::storedUserReturned()
{
    log.d(this, QStringLiteral("storedUserReturned"));
    // Unlike checkUser, a user that is still missing causes no sign-out here.
    if (m_users->getUser())
        addStatus(AuthenticationStatus::authenticated);
}

void AuthenticationRepository::dispose()
{
    log.d(this, QStringLiteral("dispose"));
    // Closing is final: a listener set by a later checkUser would receive nothing. Running tasks
    // are not ended here; they go on, but their statuses are dropped.
    m_closed = true;
    m_listener = nullptr;
    m_buffer.clear();
}

} // namespace qv
