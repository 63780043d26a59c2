#include "support/demo_sign_in.h"

#include "bloc/provider/app_context.h"
#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/authentication_repository.h"
#include "repositories/repository_assembly.h"
#include "support/local_service_fixture.h"

#include <QTest>

#include <stdexcept>

namespace qv::test {

User signInDemoAgent(AuthenticationRepository &repository)
{
    return signInDemoAgent(repository, QStringLiteral("agent"), QStringLiteral("1001"));
}

User signInDemoAgent(AuthenticationRepository &repository, const QString &login, const QString &sip)
{
    const QString password = QStringLiteral("telvano-demo");
    const auto accounts = runTask(repository.login(login, password, LoginType::credentials));
    const QString sipPassword = runTask(repository.authSips(
        login, password, { sip }, LoginType::credentials, accounts[0].id(), accounts[0].veskId()));
    User user = User::fromAccount(accounts[0], AppStatus(), login, password, sipPassword, sip, std::nullopt,
        std::nullopt, LoginType::credentials);
    runTask(repository.authorization(user, accounts));
    return user;
}

SignInEnvironment::SignInEnvironment() = default;

SignInEnvironment::~SignInEnvironment()
{
    clear();
}

bool SignInEnvironment::useTemporaryHome()
{
    if (!m_home.isValid())
        return false;
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toUtf8());
    return true;
}

void SignInEnvironment::rebuild(GoogleSignInDataProvider::Launcher browser)
{
    clear();
    if (!browser)
        browser = [](QUrl) -> QCoro::Task<bool> { co_return true; };
    m_dir = std::make_unique<QTemporaryDir>();
    open(std::move(browser));
}

void SignInEnvironment::reopen()
{
    if (!m_dir)
        throw std::logic_error("SignInEnvironment::reopen: nothing was built yet");
    std::unique_ptr<QTemporaryDir> kept = std::move(m_dir);
    clear();
    m_dir = std::move(kept);
    open([](QUrl) -> QCoro::Task<bool> { co_return true; });
}

void SignInEnvironment::open(GoogleSignInDataProvider::Launcher browser)
{
    storage = std::make_shared<PreferencesLocalStorage>(m_dir->path());
    runTask(storage->init());
    users = std::make_shared<UserDataProvider>(storage);
    settings = std::make_shared<SettingsDataProvider>(storage);
    repository = std::make_unique<AuthenticationRepository>(
        std::make_unique<AuthenticationAPIDataProvider>(std::make_unique<ApiClient>()), settings, users,
        std::make_unique<GoogleSignInDataProvider>(std::move(browser)));
    context = std::make_unique<AppContext>(storage, getRepositoryProviders(storage));
}

AuthenticationRepository *SignInEnvironment::appRepository() const
{
    return context ? context->repository<AuthenticationRepository>() : nullptr;
}

void drainEndedWork()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(10);
    }
}

void SignInEnvironment::clear()
{
    // A page that left the stack (or the root's, with a QevApp gone) closes its controllers
    // over later loop passes; they use the context's repositories until they are deleted.
    if (context && !QTest::qWaitFor([this] { return context->liveScopes() == 0; }, 15000))
        qWarning(
            "SignInEnvironment: %d route scopes still open; the context goes anyway", context->liveScopes());
    // The repositories end their work as they go (each with its TaskScope): what waited for it
    // (a closed controller's detached task) is told now, and what is left (the calls aborted
    // on the wire, controllers deleted once idle) is let run out here, not in the next test.
    const bool hadContext = bool(context);
    context.reset();
    if (hadContext)
        drainEndedWork();
    repository.reset();
    settings.reset();
    users.reset();
    storage.reset();
    m_dir.reset();
}

QString SignInEnvironment::storageFolder() const
{
    return m_dir ? m_dir->path() : QString();
}

} // namespace qv::test
