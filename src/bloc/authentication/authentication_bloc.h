#pragma once

#include "bloc/authentication/authentication_state.h"
#include "bloc/bloc/abstract_internet_bloc.h"

#include <QPointer>
#include <QtQmlIntegration>

namespace qv {

class AuthenticationRepository;

/**
 * @brief Is a user signed in? Follows the statuses of the authentication repository, checks
 * the stored user at start and when the internet comes back, and signs out on request.
 *
 * One-shot errors go out on presentation() as AuthenticationPresentationError.
 */
class AuthenticationBloc : public QV_BLOC(AbstractInternetBloc<AuthenticationState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application root provides the authentication controller.")
    Q_PROPERTY(qv::AuthenticationState state READ state NOTIFY stateChanged)

public:
    explicit AuthenticationBloc(AuthenticationRepository *repository, QObject *parent = nullptr);
    ~AuthenticationBloc() override;

    Q_INVOKABLE void logout() { add(AuthenticationLogoutRequested {}); }
    Q_INVOKABLE void refreshUser() { add(AuthenticationRefreshUser {}); }
    AuthenticationStatus status() const { return state().status; }

    QCoro::Task<> close() override;

    void onInternetOnline() override;

Q_SIGNALS:
    /// A one-shot error for the view; `message` is the failure's text.
    void presentationError(const QString &message);

private:
    QCoro::Task<> onStatusChanged(AuthenticationStatusChanged event, Emitter<AuthenticationState> out);
    QCoro::Task<> onLogoutRequested(AuthenticationLogoutRequested event, Emitter<AuthenticationState> out);
    QCoro::Task<> onRefreshUser(AuthenticationRefreshUser event, Emitter<AuthenticationState> out);
    void presentError(const QString &message);
    QCoro::Task<> logoutAfterFailedRefresh();

    QPointer<AuthenticationRepository> m_repository;
    bool m_subscribed = false;
    bool m_presentationOpen = true;
};

} // namespace qv
