/*
 * Turns repository statuses, logout requests and refresh requests into events, each with its own
 * coroutine handler. Only the status handler emits a new state; the other two call the repository
 * and emit nothing themselves. The repository is held through a weak pointer, so it is tested
 * before use. Two flags, cleared on closing, silence late statuses and errors.
 */
#include "bloc/authentication/authentication_bloc.h"

#include "api/api_exception.h"
#include "repositories/authentication_repository.h"

namespace qv {

AuthenticationBloc::AuthenticationBloc(AuthenticationRepository *repository, QObject *parent)
    : AbstractInternetBloc(AuthenticationState {}, parent)
    , m_repository(repository)
{
    startListeners();
    log.d(this, QStringLiteral("constructor"));
    on<AuthenticationStatusChanged>(&AuthenticationBloc::onStatusChanged, EventTransformer::sequential);
    on<AuthenticationLogoutRequested>(&AuthenticationBloc::onLogoutRequested, EventTransformer::sequential);
    on<AuthenticationRefreshUser>(&AuthenticationBloc::onRefreshUser, EventTransformer::sequential);
    if (m_repository) {
        m_subscribed = true;
        // The callback may outlive the controller: the weak pointer covers its destruction, and
        // m_subscribed covers the time after close().
        QPointer<AuthenticationBloc> self(this);
        m_repository->checkUser([self](AuthenticationStatus status) {
            if (self && self->m_subscribed)
                self->add(AuthenticationStatusChanged { status });
        });
    }
    // Queued last, when the handler for it is already registered.
    add(AuthenticationRefreshUser {});
}

AuthenticationBloc::~AuthenticationBloc()
{
    // Covers destruction without close().
    m_subscribed = false;
}

void AuthenticationBloc::onInternetOnline()
{
    AbstractInternetBloc::onInternetOnline();
    add(AuthenticationRefreshUser {});
}

QCoro::Task<> AuthenticationBloc::close()
{
    // Statuses are cut off before dispose(), so one reported during it adds no event to a closing
    // controller.
    m_subscribed = false;
    if (m_repository)
        m_repository->dispose();
    m_presentationOpen = false;
    co_await AbstractInternetBloc::close();
}

void AuthenticationBloc::presentError(const QString &message)
{
    if (!m_presentationOpen)
        return;
    // The same message goes out twice, on the presentation stream and as a signal, so a view
    // should listen to just one of them.
    present(QVariant::fromValue(AuthenticationPresentationError { message }));
    Q_EMIT presentationError(message);
}

QCoro::Task<> AuthenticationBloc::onStatusChanged(
    AuthenticationStatusChanged event, Emitter<AuthenticationState> out)
{
    log.d(this,
        QStringLiteral("_authenticationStatusChanged: state.status:%1 event.status:%2")
            .arg(enumLogText(state().status), enumLogText(event.status)));
    // A repeated status emits nothing; a first report of unknown, for example, equals the initial
    // state and is dropped.
    if (event.status == state().status)
        co_return;
    out(AuthenticationState { event.status });
}

QCoro::Task<> AuthenticationBloc::onLogoutRequested(
    AuthenticationLogoutRequested, Emitter<AuthenticationState>)
{
    log.d(this, QStringLiteral("_authenticationLogoutRequested"));
    if (!m_repository)
        co_return;
    // Not awaited by the handler: a failing sign-out is logged by the task below.
    [](QPointer<AuthenticationRepository> repository) -> QCoro::Task<> {
        // The repository is a parameter because the coroutine frame keeps its own copy; a capture
        // would sit in the temporary lambda and dangle after the first suspension.
        try {
            if (repository)
                co_await repository->logout(LogoutInitiator::user);
        } catch (const std::exception &e) {
            log.e("AuthenticationBloc", QStringLiteral("_authenticationLogoutRequested: logout failed"),
                LogError(e));
        }
    }(m_repository);
}

QCoro::Task<> AuthenticationBloc::logoutAfterFailedRefresh()
{
    // A signed-in user stays signed in here: after an unexpected refresh error, authenticated
    // returns at once, while unknown goes on to the logout.
    if (state().status == AuthenticationStatus::authenticated || !m_repository)
        co_return;
    co_await m_repository->logout(LogoutInitiator::refreshFailed);
}

QCoro::Task<> AuthenticationBloc::onRefreshUser(AuthenticationRefreshUser, Emitter<AuthenticationState> out)
{
    log.d(this, QStringLiteral("_authenticationRefreshUser: state.status:") + enumLogText(state().status));
    if (!m_repository)
        co_return;
    QPointer<AuthenticationBloc> self(this);
    // The outcome is kept in flags because C++ forbids co_await inside a catch block, and the
    // sign-out has to be awaited.
    bool refreshed = false;
    bool unexpected = false;
    try {
        co_await m_repository->refreshUser();
        refreshed = true;
    } catch (const UserDataNotFoundException &e) {
        // The controller may be destroyed or the emitter finished during the wait, so this test
        // comes before any use of members.
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_authenticationRefreshUser: UserDataNotFoundException"), LogError(e));
        presentError(e.message());
    } catch (const std::exception &e) {
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_authenticationRefreshUser: unexpected error"), LogError(e));
        unexpected = true;
    }
    if (!self || out.isDone())
        co_return;
    // A failing sign-out here ends the handler; the controller logs it and goes on.
    if (refreshed || unexpected)
        co_await logoutAfterFailedRefresh();
}

} // namespace qv
