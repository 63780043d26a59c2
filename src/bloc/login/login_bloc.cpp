/*
 * Runs sign-in as a chain of events whose handlers publish new LoginState values. Credentials go
 * from the two field events through onSubmitted to the repository; the Google way first asks for a
 * browser page and comes back through onRedirect, which puts the code and the nonce into the same
 * two fields. Both ways meet in accountsReceived, after which a chosen option and submitAccount
 * lead to selectSubmit, where the SIP password is fetched and the user is authorized. Caught
 * failures go into the state, from which presentFailure makes the alert. The nonce and the
 * redirect handler are kept outside the state.
 */
#include "bloc/login/login_bloc.h"

#include "api/api_exception.h"
#include "app/app_config.h"
#include "app/app_debug.h"
#include "app/desktop_sleep_helper.h"
#include "bloc/bloc/snack_bar_request.h"
#include "data_providers/store_data_providers/local_storages/store_error.h"
#include "models/google_sign_in_args.h"
#include "repositories/authentication_repository.h"
#include "services/helpers/crypto_helper.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

// An ApiException carries its own message; for other exceptions the what() bytes are read as
// UTF-8.
QString messageOf(const std::exception &e)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&e))
        return api->message();
    return QString::fromUtf8(e.what());
}

/// The credentials form again, with the failure's message.
LoginState formFailed(LoginState state, const std::exception &e)
{
    // The state came in by value, so the typed user name and password stay in the form after a
    // failure.
    state.status = LoginStatus::form;
    state.formStatus = FormStatus::failure;
    state.error = messageOf(e);
    // An address from an earlier web sign-in must not go out with this failure;
    // onRequestToGoogleSignIn sets its own after this call.
    state.addressToOpen.reset();
    return state;
}

/// The account picker with the accounts of a completed sign-in.
LoginState accountsReceived(LoginState state, QList<Account> accounts, LoginType loginType)
{
    state.formStatus = FormStatus::success;
    state.status = LoginStatus::accounts;
    state.accounts = std::move(accounts);
    // submitAccount reads this type later to choose which of the two submit events to send.
    state.loginType = loginType;
    return state;
}

} // namespace

LoginBloc::LoginBloc(AuthenticationRepository *repository, QObject *parent)
    : AbstractLifecycleBloc(LoginState {}, parent)
    , m_repository(repository)
{
    startListeners();
    log.d(this, QStringLiteral("constructor"));
    on<LoginUsernameChanged>(&LoginBloc::onUsernameChanged);
    on<LoginPasswordChanged>(&LoginBloc::onPasswordChanged);
    on<LoginSubmitted>(&LoginBloc::onSubmitted);
    on<LoginAccountSelectChanged>(&LoginBloc::onAccountSelectChanged);
    on<LoginAccountSelectSubmit>(&LoginBloc::onAccountSelectSubmit);
    on<LoginReset>(&LoginBloc::onReset);
    on<GoogleSignInLogin>(&LoginBloc::onGoogleSignInLogin);
    on<RequestToGoogleSignIn>(&LoginBloc::onRequestToGoogleSignIn);
    on<SocialNetworkLoginAccountSelectSubmit>(&LoginBloc::onSocialAccountSelectSubmit);
    // A state is only published when it differs from the previous one: every failed state is
    // a new failure, shown once.
    connect(this, &BlocBase::stateChanged, this, &LoginBloc::presentFailure);
    // While the sign-in page shows, the system's request to end the program ends it at
    // once; sleep and wake-up have nothing to do here.
    DesktopSleepHelper {};
}

// Runs on each state change and does nothing unless the form status is failure. An empty error
// text gets a general message, so the alert is not blank.
void LoginBloc::presentFailure()
{
    if (!state().failed())
        return;
    const QString message
        = state().errorText().isEmpty() ? tr("Authentication failure") : state().errorText();
    // No browser took the web sign-in page: its address, to open by hand.
    const QString address = state().addressToOpenText();
    // With an address, the alert shows the message, a line break and the address, while copyText
    // holds the address alone.
    present(
        QVariant::fromValue(address.isEmpty() ? SnackBarRequest::alert(message)
                                              : SnackBarRequest::alert(message + QLatin1Char('\n') + address,
                                                  { { QStringLiteral("copyText"), address } })));
}

LoginBloc::~LoginBloc()
{
    removeRedirectHandler();
}

// The picker is the same for both ways of signing in; the login type stored with the accounts
// decides whether the credentials or the social-network event follows.
void LoginBloc::submitAccount()
{
    if (state().loginType == LoginType::credentials)
        add(LoginAccountSelectSubmit {});
    else
        add(SocialNetworkLoginAccountSelectSubmit { state().loginType });
}

QCoro::Task<> LoginBloc::close()
{
    // Taken out before the wait, so that no redirect reaches this controller while the base class
    // is still closing.
    removeRedirectHandler();
    co_await AbstractLifecycleBloc::close();
}

void LoginBloc::onPausedLifecycle()
{
    AbstractLifecycleBloc::onPausedLifecycle();
}

// Resetting the id makes a second call do nothing, which matters because close(), the destructor
// and the Google login handler all call this.
void LoginBloc::removeRedirectHandler()
{
    if (m_redirectHandler) {
        appDeepLinking.removeOauthHandler(*m_redirectHandler);
        m_redirectHandler.reset();
    }
}

// Feeds the answer of the web page into the normal event chain: the code becomes the user name and
// the pending nonce the password. GoogleSignInLogin is added last because its handler reads both
// from the state.
void LoginBloc::onRedirect(const QString &code)
{
    if (isClosed())
        return;
    // Only an answer to this controller's own pending request is taken.
    if (m_nonce.isEmpty()) {
        log.w(this, QStringLiteral("onRedirect: no sign-in request is pending; the link is ignored"));
        return;
    }
    add(LoginUsernameChanged { code });
    add(LoginPasswordChanged { m_nonce });
    add(GoogleSignInLogin {});
}

QCoro::Task<> LoginBloc::onUsernameChanged(LoginUsernameChanged e, Emitter<LoginState> out)
{
    log.d(this, QStringLiteral("_onUsernameChanged"));
    LoginState next = state();
    next.status = LoginStatus::form;
    next.username = Username::dirty(e.username);
    // Editing ends an earlier failure: failed() turns false, and a later failure with the same
    // text is again a change of state.
    next.formStatus = FormStatus::initial;
    out(next);
    co_return;
}

QCoro::Task<> LoginBloc::onPasswordChanged(LoginPasswordChanged e, Emitter<LoginState> out)
{
    log.d(this, QStringLiteral("_onPasswordChanged"));
    LoginState next = state();
    next.status = LoginStatus::form;
    next.password = Password::dirty(e.password);
    next.formStatus = FormStatus::initial;
    out(next);
    co_return;
}

QCoro::Task<> LoginBloc::onSubmitted(LoginSubmitted, Emitter<LoginState> out)
{
    log.d(this, QStringLiteral("_onSubmitted"));
    // An invalid form, or a repository that is gone, ends the submit without a new state.
    if (!state().isValid() || !m_repository)
        co_return;
    LoginState progress = state();
    progress.status = LoginStatus::form;
    progress.formStatus = FormStatus::inProgress;
    out(progress);
    try {
        // Trimmed for the request alone: " bob " is sent as "bob", while the state keeps what was
        // typed.
        const QList<Account> accounts = co_await m_repository->login(
            state().username.value().trimmed(), state().password.value().trimmed(), LoginType::credentials);
        // The emitter may have finished during the wait; the result is then dropped.
        if (out.isDone())
            co_return;
        out(accountsReceived(state(), accounts, LoginType::credentials));
    } catch (const std::exception &e) {
        if (out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onSubmitted"), LogError(e));
        out(formFailed(state(), e));
    }
}

QCoro::Task<> LoginBloc::onAccountSelectChanged(LoginAccountSelectChanged e, Emitter<LoginState> out)
{
    log.d(this, QStringLiteral("_loginAccountSelectChanged"));
    LoginState next = state();
    next.status = LoginStatus::accounts;
    next.loginAccountOption = e.option;
    out(next);
    co_return;
}

QCoro::Task<> LoginBloc::onAccountSelectSubmit(LoginAccountSelectSubmit, Emitter<LoginState> out)
{
    co_await selectSubmit(QStringLiteral("_loginAccountSelectSubmit"), std::nullopt, out);
}

QCoro::Task<> LoginBloc::onSocialAccountSelectSubmit(
    SocialNetworkLoginAccountSelectSubmit e, Emitter<LoginState> out)
{
    co_await selectSubmit(QStringLiteral("_socialNetworkLoginAccountSelectSubmit"), e.loginType, out);
}

// Shared end of both account submits. An empty social value means credentials; otherwise it is the
// login type to use. Each missing precondition is thrown, so that it reaches the same catch as a
// failed request.
QCoro::Task<> LoginBloc::selectSubmit(
    QString logText, std::optional<LoginType> social, Emitter<LoginState> out)
{
    log.d(this, logText);
    try {
        if (!m_repository)
            throw std::runtime_error("no authentication repository");
        // Copies are taken because the state can change during the waits below, and the iterator
        // found in the list must stay valid until the user is built.
        const LoginState current = state();
        if (!current.loginAccountOption || !current.accounts)
            throw std::runtime_error("no account chosen");
        const LoginAccountOption option = *current.loginAccountOption;
        const QList<Account> accounts = *current.accounts;
        const auto account = std::find_if(accounts.begin(), accounts.end(),
            [&option](const Account &a) { return a.id() == option.projectId; });
        if (account == accounts.end())
            throw std::runtime_error("the chosen account is not in the list");
        QString login = current.username.value().trimmed();
        QString password = current.password.value().trimmed();
        QString userName = current.username.value();
        QString userPassword = current.password.value();
        const LoginType type = social.value_or(LoginType::credentials);
        // A web sign-in left its code and nonce in the form fields, so they are replaced here: an
        // account with user id 7 logs in as "7" with its social-network id as the password, and
        // the user is stored under the chosen SIP login.
        if (social) {
            if (!account->userSocialNetworkId())
                throw std::runtime_error("the account has no social-network id");
            login = QString::number(account->userId());
            password = *account->userSocialNetworkId();
            userName = option.sip;
            userPassword = password;
        }
        const QStringList sips { option.sip };
        const qint64 projectId = account->id();
        const std::optional<QString> veskId = account->veskId();
        const QString sipPassword
            = co_await m_repository->authSips(login, password, sips, type, projectId, veskId);
        if (out.isDone())
            co_return;
        const User user = User::fromAccount(*account, AppStatus::onlineStatus(), userName, userPassword,
            sipPassword, option.sip, std::nullopt, std::nullopt, type);
        // The repository gets the chosen user together with the whole account list, not just the
        // selected account.
        co_await m_repository->authorization(user, accounts);
        if (account->debugLevel() != DebugLevel::none) {
            appDebug.setDebugMode(account->debugLevel());
            co_await log.enableDebugLogging();
        }
    } catch (const std::exception &e) {
        if (out.isDone())
            co_return;
        log.e(this, logText, LogError(e));
        LoginState next = state();
        // The exact reason, such as "no account chosen", goes to the log. The page gets one of two
        // texts, with a separate one for a failed write because another account would not help
        // there.
        next.error = dynamic_cast<const StoreWriteError *>(&e)
            ? QCoreApplication::translate(
                "qv", "Your sign-in could not be saved. Check the free space on the disk.")
            : QCoreApplication::translate("qv", "Please provide correct account");
        next.formStatus = FormStatus::failure;
        // Clears the choice, so optionChosen() is false and an account has to be picked again
        // before the next submit can pass.
        next.loginAccountOption.reset();
        next.addressToOpen.reset();
        out(next);
    }
}

QCoro::Task<> LoginBloc::onReset(LoginReset, Emitter<LoginState> out)
{
    log.d(this, QStringLiteral("_loginReset"));
    out(LoginState {});
    co_return;
}

QCoro::Task<> LoginBloc::onRequestToGoogleSignIn(RequestToGoogleSignIn, Emitter<LoginState> out)
{
    log.d(this, QStringLiteral("_requestToGoogleSignIn"));
    // Each request gets a new nonce, replacing that of an earlier one, while an existing handler
    // is kept so that one redirect is not handled twice.
    m_nonce = getNonce();
    if (!m_redirectHandler) {
        QPointer<LoginBloc> self(this);
        m_redirectHandler = appDeepLinking.addOauthHandler([self](const QString &code) {
            if (self)
                self->onRedirect(code);
        });
    }
    // Declared outside the try block so that the catch can still offer it. It stays empty when the
    // failure came before the address was built.
    QString address;
    try {
        if (!m_repository)
            throw std::runtime_error("no authentication repository");
        const GoogleSignInArgs args
            = GoogleSignInArgs::fromCredentials(appConfig.stage().googleOauthWebAppCredentials(), m_nonce);
        address = args.urlToGoogleSingIn().toString(QUrl::FullyEncoded);
        // A false answer is turned into an exception below, so a page that did not open and a
        // request that failed share one path.
        const bool opened = co_await m_repository->requestToGoogleSignIn(args);
        if (out.isDone())
            co_return;
        if (!opened)
            throw std::runtime_error(
                QCoreApplication::translate("qv", "Not found request error occurred").toStdString());
    } catch (const std::exception &e) {
        // The nonce and the handler stay in place here, so the answer to a page opened by hand is
        // still accepted.
        log.e(this, QStringLiteral("_requestToGoogleSignIn"), LogError(e));
        // No browser took the page: its address stays on screen, to be opened by hand.
        LoginState failed = formFailed(state(), e);
        failed.addressToOpen = address.isEmpty() ? std::nullopt : std::optional<QString>(address);
        out(failed);
    }
    co_return;
}

QCoro::Task<> LoginBloc::onGoogleSignInLogin(GoogleSignInLogin, Emitter<LoginState> out)
{
    log.d(this, QStringLiteral("_onGoogleSignInLogin"));
    LoginState progress = state();
    progress.status = LoginStatus::form;
    progress.formStatus = FormStatus::inProgress;
    // Set before publishing: from here on usernameError() is silent, as the user name now holds a
    // code. The type is not compared between states, but the changed form status makes this one
    // differ.
    progress.loginType = LoginType::googleOauth;
    out(progress);
    // The nonce can be dropped before the login because onRedirect has already copied it into the
    // password field, from where it is sent.
    removeRedirectHandler();
    // The nonce answers one request only.
    m_nonce.clear();
    try {
        if (!m_repository)
            throw std::runtime_error("no authentication repository");
        const QList<Account> accounts = co_await m_repository->login(
            state().username.value().trimmed(), state().password.value().trimmed(), LoginType::googleOauth);
        if (out.isDone())
            co_return;
        out(accountsReceived(state(), accounts, LoginType::googleOauth));
    } catch (const std::exception &e) {
        if (out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onGoogleSignInLogin"), LogError(e));
        removeRedirectHandler();
        out(formFailed(state(), e));
    }
}

} // namespace qv
