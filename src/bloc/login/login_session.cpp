#include "bloc/login/login_session.h"

#include "env/env.h"
#include "qev_app.h"
#include "repositories/authentication_repository.h"

namespace qv {

namespace {

AuthenticationRepository *rootRepository()
{
    QevApp *root = QevApp::current();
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
    closeAndDelete(m_bloc);
}

QString LoginSession::forgotPasswordUrl()
{
    return Env::forgotPassword();
}

QString LoginSession::termsUrl()
{
    return Env::termsOfUse();
}

QString LoginSession::privacyUrl()
{
    return Env::privacyPolicy();
}

QString LoginSession::email()
{
    return Env::email();
}

} // namespace qv
