/*
 * Loads the visitors through the repository's cache and publishes them as states. A load emits
 * loading, then the list with the stored user, or the error text if anything throws. A fresher
 * list delivered later by the cache comes back as an event of its own and is merged into a loaded
 * state only.
 */
#include "bloc/clients_on_site/clients_on_site_bloc.h"

#include "bloc/bloc/snack_bar_request.h"
#include "bloc/bloc/state_follow.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/user_repository.h"

#include <QPointer>

namespace qv {

ClientsOnSiteBloc::ClientsOnSiteBloc(
    ClientsOnSiteRepository *repository, UserRepository *users, QObject *parent)
    : AbstractInternetBloc(ClientsOnSiteState::loading(), parent)
    , m_repository(repository)
    , m_users(users)
{
    startListeners();
    on<ClientsOnSiteLoadEvent>(&ClientsOnSiteBloc::onLoad);
    on<ClientsOnSiteDeferredUpdateEvent>(&ClientsOnSiteBloc::onDeferredUpdate);
    onEntering(
        this, [](const ClientsOnSiteState &s) { return s.status == ClientsOnSiteState::Status::error; },
        [this](
            const ClientsOnSiteState &s) { present(QVariant::fromValue(SnackBarRequest::alert(s.error))); });
}

void ClientsOnSiteBloc::onInternetOnline()
{
    AbstractInternetBloc::onInternetOnline();
    add(ClientsOnSiteLoadEvent {});
}

QCoro::Task<> ClientsOnSiteBloc::onLoad(ClientsOnSiteLoadEvent, Out out)
{
    log.d(this, QStringLiteral("_onClientsOnSiteLoadEvent"));
    try {
        out(ClientsOnSiteState::loading());
        // The cache may call back after this controller has closed or been destroyed, so the
        // callback holds a guarded pointer instead of a plain this.
        QPointer<ClientsOnSiteBloc> self(this);
        const std::function<void(const QList<ClientOnSite> &)> deferred
            = [self](const QList<ClientOnSite> &list) {
                  if (self && !self->isClosed())
                      self->add(ClientsOnSiteDeferredUpdateEvent { list });
              };
        const QList<ClientOnSite> list = co_await m_repository->getCachedClientsOnSite(deferred);
        // The controller may have finished while the list was awaited; nothing may be emitted
        // then.
        if (out.isDone())
            co_return;
        out(ClientsOnSiteState::loaded(list, m_users->getUser()));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        log.e(this, QStringLiteral("_onClientsOnSiteLoadEvent"), LogError::withStack(error));
        out(ClientsOnSiteState::failed(LogError::withStack(error).text));
    }
}

void ClientsOnSiteBloc::onDeferredUpdate(ClientsOnSiteDeferredUpdateEvent event, Out out)
{
    log.d(this, QStringLiteral("_onClientsOnSiteDeferredUpdateEvent"));
    // copyWith() always gives a loaded state, so a list arriving during loading or after a failure
    // is dropped here and does not hide that state.
    if (state().status != ClientsOnSiteState::Status::loaded)
        return;
    out(state().copyWith(event.list, m_users->getUser()));
}

} // namespace qv
