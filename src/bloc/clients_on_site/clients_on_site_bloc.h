#pragma once

#include "bloc/bloc/abstract_internet_bloc.h"
#include "bloc/clients_on_site/clients_on_site_state.h"

#include <QtQmlIntegration>

namespace qv {

class ClientsOnSiteRepository;
class UserRepository;

/**
 * @brief The visitors page's controller: loads the visitors on the account's sites through
 * the repository's five-second cache and takes in the fresher list the cache delivers later.
 *
 * It reloads when the internet returns. Loads run side by side; each passes through the
 * loading state. A failed load asks for its alert (SnackBarRequest) once each time the
 * state enters the error state.
 */
class ClientsOnSiteBloc : public QV_BLOC(AbstractInternetBloc<ClientsOnSiteState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main page's route provides the visitors controller.")
    Q_PROPERTY(qv::ClientsOnSiteState state READ state NOTIFY stateChanged)

public:
    ClientsOnSiteBloc(ClientsOnSiteRepository *repository, UserRepository *users, QObject *parent = nullptr);

    Q_INVOKABLE void load() { add(ClientsOnSiteLoadEvent {}); }

    void onInternetOnline() override;

private:
    using Out = Emitter<ClientsOnSiteState>;

    QCoro::Task<> onLoad(ClientsOnSiteLoadEvent event, Out out);
    void onDeferredUpdate(ClientsOnSiteDeferredUpdateEvent event, Out out);

    ClientsOnSiteRepository *m_repository;
    UserRepository *m_users;
};

} // namespace qv
