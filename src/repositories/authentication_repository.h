#pragma once

#include "data_providers/api_data_providers/authentication_api_data_provider.h"
#include "data_providers/api_data_providers/google_sign_in_data_provider.h"
#include "repositories/authentication_status.h"
#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

class SettingsDataProvider;
class UserDataProvider;

/**
 * @brief Sign-in, choice of SIP account, refresh of the signed-in user, TURN credentials
 * and sign-out, joined with the stored user and settings and a stream of statuses.
 *
 * The status stream has one listener (checkUser); statuses added before it listens are kept
 * and delivered first.
 */
class AuthenticationRepository : public QObject
{
    Q_OBJECT

public:
    using StatusListener = std::function<void(AuthenticationStatus)>;

    AuthenticationRepository(std::unique_ptr<AuthenticationAPIDataProvider> provider,
        std::shared_ptr<SettingsDataProvider> settings, std::shared_ptr<UserDataProvider> users,
        std::unique_ptr<GoogleSignInDataProvider> googleSignIn, QObject *parent = nullptr);
    ~AuthenticationRepository() override;

    /// The accounts of the credentials; the stored settings become the defaults.
    QCoro::Task<QList<Account>> login(QString username, QString password, LoginType loginType);
    QCoro::Task<QString> authSips(QString username, QString password, QStringList sips, LoginType loginType,
        qint64 projectId, std::optional<QString> veskId);
    /// Completes a sign-in: stores the account's settings, the account list and the user;
    /// fails with StoreWriteError when they could not be stored.
    QCoro::Task<> authorization(User user, QList<Account> accounts);
    /// Signs in again with the stored credentials and refreshes the stored user.
    QCoro::Task<> refreshUser();
    QCoro::Task<> logout(LogoutInitiator initiator);
    QCoro::Task<Json> getTurnCredentials(QString username, QString password, LoginType loginType);
    /// Opens the web sign-in page in the browser; true when a browser took it.
    QCoro::Task<bool> requestToGoogleSignIn(GoogleSignInArgs args);

    /// Starts listening to the status stream (one listener; a new call replaces it).
    void checkUser(StatusListener listener);
    /// The store can read its entries again: a stored user found now counts as signed in.
    void storedUserReturned();
    void dispose();

    AuthenticationAPIDataProvider &provider() const { return *m_provider; }

Q_SIGNALS:
    /// A sign-in with credentials or a Google answer has been asked of the service (login()):
    /// the signed-in pages are likely to follow.
    void signInStarted();

private:
    void addStatus(AuthenticationStatus status);
    QCoro::Task<> storeAccountSettings(const Account &account);
    QCoro::Task<> setAccountsInSettings(const QList<Account> &accounts);
    void startLogout(LogoutInitiator initiator);

    std::unique_ptr<AuthenticationAPIDataProvider> m_provider;
    std::shared_ptr<SettingsDataProvider> m_settings;
    std::shared_ptr<UserDataProvider> m_users;
    std::unique_ptr<GoogleSignInDataProvider> m_googleSignIn;
    StatusListener m_listener;
    std::vector<AuthenticationStatus> m_buffer;
    bool m_closed = false;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
