#pragma once

#include "bloc/bloc/abstract_internet_bloc.h"
#include "bloc/call_history/call_history_state.h"
#include "services/cache/callback_stack.h"

#include <QMetaObject>
#include <QPointer>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

class CallHistoryRepository;
class TelephonyDataStoreRepository;
class UserRepository;
class VoIPBloc;
class VoIPContactBookStates;

/**
 * @brief The call history page's controller: loads the agent's own calls and the missed
 * calls through the repository's five-second caches and takes in the fresher lists the
 * caches deliver later.
 *
 * It reloads when the number of calls in the telephony state changes (never on the first
 * telephony state it sees), when the internet returns, and once, with emptied caches, when
 * the contact book has loaded for the first time (`contactBook`'s first loaded state after the
 * controller started), so that colleagues get their names. Loads run side by side; each
 * passes through the loading state. A failed load asks for its alert (SnackBarRequest)
 * once each time the state enters the error state.
 */
class CallHistoryBloc : public QV_BLOC(AbstractInternetBloc<CallHistoryState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main page's route provides the call history controller.")
    Q_PROPERTY(qv::CallHistoryState state READ state NOTIFY stateChanged)

public:
    CallHistoryBloc(CallHistoryRepository *repository, UserRepository *users,
        TelephonyDataStoreRepository *telephonyData, VoIPBloc *voip, VoIPContactBookStates *contactBook,
        QObject *parent = nullptr);
    ~CallHistoryBloc() override;

    Q_INVOKABLE void load() { add(CallHistoryLoadEvent {}); }

    void onInternetOnline() override;

protected:
    void addListeners() override;
    void removeListeners() override;

private:
    using Out = Emitter<CallHistoryState>;

    QCoro::Task<> onLoad(CallHistoryLoadEvent event, Out out);
    void onDeferredMyCalls(CallHistoryDeferredUpdateMyCallsListEvent event, Out out);
    void onDeferredMissedCalls(CallHistoryDeferredUpdateMissedCallsListEvent event, Out out);
    QCoro::Task<> onRefreshWithContactBook(CallHistoryRefreshWithContactBookEvent event, Out out);
    void onTelephonyState();
    void onContactBookLoaded();

    CallHistoryRepository *m_repository;
    UserRepository *m_users;
    TelephonyDataStoreRepository *m_telephonyData;
    QPointer<VoIPBloc> m_voip;
    std::optional<qsizetype> m_previousCallCount;
    std::optional<qsizetype> m_latestCallCount;
    VoIPContactBookStates *m_contactBook;
    QMetaObject::Connection m_voipConnection;
    QMetaObject::Connection m_contactBookConnection;
    bool m_refreshedWithContactBook = false;
    // One callback each for the controller's life: the caches keep a callback once.
    CacheCallback<QList<MyCall>> m_myCallsCallback;
    CacheCallback<QList<MissedCall>> m_missedCallsCallback;
};

} // namespace qv
