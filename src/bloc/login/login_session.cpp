/*
 * Ties a LoginBloc to the lifetime of a QObject and passes on configured addresses from the app's
 * stage.
 */
#include "bloc/login/login_session.h"

#include "app/app_config.h"
#include "qev_app.h"
#include "repositories/authentication_repository.h"

namespace qv {

namespace {

AuthenticationRepository *rootRepository()
{
    QevApp *root = QevApp::current();
    // Null when no application root exists yet.
    return root ? root->authenticationRepository() : nullptr;
}

// Closes the controller and deletes it when the close has finished.
QCoro::Task<> closeAndDelete(LoginBloc *bloc)
{
    co_await bloc->close();
    bloc->deleteLater();
}

} // namespace

LoginSession::LoginSession(QObject *parent)
    : LoginSession(nullptr, parent)
{ }

LoginSession::LoginSession(AuthenticationRepository *repository, QObject *parent)
    : QObject(parent)
    , m_bloc(new LoginBloc(repository ? repository : rootRepository()))
{ }

LoginSession::~LoginSession()
{
    // The task is not awaited: the coroutine holds its own pointer to the controller, which has no
    // QObject parent, so it can finish after this session is gone.
    closeAndDelete(m_bloc);
}

QString LoginSession::forgotPasswordUrl()
{
    return appConfig.stage().forgotPassword();
}

QString LoginSession::termsUrl()
{
    return appConfig.stage().termsOfUse();
}

QString LoginSession::privacyUrl()
{
    return appConfig.stage().privacyPolicy();
}

QString LoginSession::email()
{
    return appConfig.stage().email();
}

} // namespace qv
