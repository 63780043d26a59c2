#pragma once

#include "app/app_deep_linking.h"
#include "bloc/bloc/abstract_lifecycle_bloc.h"
#include "bloc/login/login_state.h"
#include "repositories/authentication_repository.h"

#include <QPointer>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/**
 * @brief The sign-in page's controller: credentials or Google sign-in, then the choice of
 * one SIP login of one account; a completed sign-in makes the repository report
 * `authenticated`.
 *
 * A Google sign-in answer ("quorvanta-oauth" link) is taken only while a request of this
 * controller is pending; the request's fresh nonce goes with the answer's code to the service.
 * Every failed state asks the page to show its failure (SnackBarRequest).
 */
class LoginBloc : public QV_BLOC(AbstractLifecycleBloc<LoginState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sign-in route provides its controller.")
    Q_PROPERTY(qv::LoginState state READ state NOTIFY stateChanged)

public:
    explicit LoginBloc(AuthenticationRepository *repository, QObject *parent = nullptr);
    ~LoginBloc() override;

    Q_INVOKABLE void usernameChanged(const QString &text) { add(LoginUsernameChanged { text }); }
    Q_INVOKABLE void passwordChanged(const QString &text) { add(LoginPasswordChanged { text }); }
    Q_INVOKABLE void submit() { add(LoginSubmitted {}); }
    Q_INVOKABLE void selectAccount(qint64 projectId, const QString &sip)
    {
        add(LoginAccountSelectChanged { { projectId, sip } });
    }
    Q_INVOKABLE void submitAccount();
    Q_INVOKABLE void reset() { add(LoginReset {}); }
    Q_INVOKABLE void requestGoogleSignIn() { add(RequestToGoogleSignIn {}); }

    QCoro::Task<> close() override;
    void onPausedLifecycle() override;

    bool hasRedirectHandler() const { return m_redirectHandler.has_value(); }

private:
    QCoro::Task<> onUsernameChanged(LoginUsernameChanged e, Emitter<LoginState> out);
    QCoro::Task<> onPasswordChanged(LoginPasswordChanged e, Emitter<LoginState> out);
    QCoro::Task<> onSubmitted(LoginSubmitted e, Emitter<LoginState> out);
    QCoro::Task<> onAccountSelectChanged(LoginAccountSelectChanged e, Emitter<LoginState> out);
    QCoro::Task<> onAccountSelectSubmit(LoginAccountSelectSubmit e, Emitter<LoginState> out);
    QCoro::Task<> onReset(LoginReset e, Emitter<LoginState> out);
    QCoro::Task<> onGoogleSignInLogin(GoogleSignInLogin e, Emitter<LoginState> out);
    QCoro::Task<> onRequestToGoogleSignIn(RequestToGoogleSignIn e, Emitter<LoginState> out);
    QCoro::Task<> onSocialAccountSelectSubmit(
        SocialNetworkLoginAccountSelectSubmit e, Emitter<LoginState> out);

    QCoro::Task<> selectSubmit(QString logText, std::optional<LoginType> social, Emitter<LoginState> out);
    void onRedirect(const QString &code);
    /// Follows the controller's own states: a failed one asks for its alert.
    void presentFailure();
    void removeRedirectHandler();

    QPointer<AuthenticationRepository> m_repository;
    std::optional<AppDeepLinking::HandlerId> m_redirectHandler;
    QString m_nonce;
};

} // namespace qv
