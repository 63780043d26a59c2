#pragma once

#include "data_providers/api_data_providers/google_sign_in_data_provider.h"
#include "models/user.h"

#include <QTemporaryDir>

#include <memory>

namespace qv {
class AppContext;
class AuthenticationRepository;
class PreferencesLocalStorage;
class SettingsDataProvider;
class UserDataProvider;
} // namespace qv

namespace qv::test {

/**
 * Signs the local service's demo agent in through `repository`, as the sign-in page does:
 * credentials, SIP login "1001" of the first account, then the authorisation that stores the
 * user. Returns the stored user; throws what a step throws.
 */
User signInDemoAgent(AuthenticationRepository &repository);
/// The same for another agent of the local service (`login` with the demo password) on `sip`,
/// in the first project the sign-in lists.
User signInDemoAgent(AuthenticationRepository &repository, const QString &login, const QString &sip);

/// Lets what an ended assembly left run out (a few loop passes and deferred deletions).
void drainEndedWork();

/**
 * What the sign-in tests stand on: a home folder of their own, and a store in a fresh folder
 * with its user and settings providers and an authentication repository that talks to the
 * configured service (the local service once its fixture has started); and, for the tests of
 * the whole application, the composition root the start-up builds over that store (`context`,
 * whose repositories are the application's own assembly).
 *
 *   SignInEnvironment env;
 *   QVERIFY(env.useTemporaryHome());   // initTestCase
 *   env.rebuild();                     // init: a new store and repository
 *   test::signInDemoAgent(*env.repository);
 *   env.clear();                       // cleanup
 */
class SignInEnvironment
{
public:
    SignInEnvironment();
    ~SignInEnvironment();

    /// Points HOME and XDG_CONFIG_HOME at a temporary folder for the rest of the program.
    bool useTemporaryHome();
    /// Drops what the last test made and builds it anew; `browser` stands in for the system
    /// browser of the web sign-in (by default it accepts every address and opens nothing).
    void rebuild(GoogleSignInDataProvider::Launcher browser = {});
    /// The program started again: a new store, providers and composition root over the same
    /// folder (what the last one wrote is all that is kept).
    void reopen();
    void clear();
    /// The folder of the current store.
    QString storageFolder() const;

    std::shared_ptr<PreferencesLocalStorage> storage;
    std::shared_ptr<UserDataProvider> users;
    std::shared_ptr<SettingsDataProvider> settings;
    std::unique_ptr<AuthenticationRepository> repository;
    /// The application's composition root over the same store.
    std::unique_ptr<AppContext> context;
    /// The application's own authentication repository (the context's).
    AuthenticationRepository *appRepository() const;

private:
    void open(GoogleSignInDataProvider::Launcher browser);

    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace qv::test
