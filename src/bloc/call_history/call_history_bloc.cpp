/*
 * Turns events into call history states: a load emits loading, reads the two cached lists one
 * after the other and emits them together with the stored user. The telephony state, the contact
 * book, a returning connection and the cache callbacks do not emit states themselves; they add
 * events, and the handlers registered in the constructor do the work. A list delivered late
 * replaces its half of a loaded state and leaves the other half alone. The first contact book load
 * takes a longer path, emptying the caches before it asks for an ordinary load.
 */
#include "bloc/call_history/call_history_bloc.h"

#include "bloc/bloc/snack_bar_request.h"
#include "bloc/bloc/state_follow.h"
#include "bloc/voip/voip_bloc.h"
#include "bloc/voip/voip_environment.h"
#include "repositories/call_history_repository.h"
#include "repositories/user_repository.h"
#include "services/cache/cancelable_operation.h"

namespace qv {

CallHistoryBloc::CallHistoryBloc(CallHistoryRepository *repository, UserRepository *users,
    TelephonyDataStoreRepository *telephonyData, VoIPBloc *voip, VoIPContactBookStates *contactBook,
    QObject *parent)
    : AbstractInternetBloc(CallHistoryState::loading(), parent)
    , m_repository(repository)
    , m_users(users)
    , m_telephonyData(telephonyData)
    , m_voip(voip)
    , m_contactBook(contactBook)
{
    // The callbacks are handed to the repository's caches and may be called when this object is
    // closed or gone, so they hold a guarded pointer and test it before adding an event.
    QPointer<CallHistoryBloc> self(this);
    m_myCallsCallback = makeCacheCallback<QList<MyCall>>([self](const QList<MyCall> &list) {
        if (self && !self->isClosed())
            self->add(CallHistoryDeferredUpdateMyCallsListEvent { list });
    });
    m_missedCallsCallback = makeCacheCallback<QList<MissedCall>>([self](const QList<MissedCall> &list) {
        if (self && !self->isClosed())
            self->add(CallHistoryDeferredUpdateMissedCallsListEvent { list });
    });
    startListeners();
    on<CallHistoryLoadEvent>(&CallHistoryBloc::onLoad);
    on<CallHistoryDeferredUpdateMyCallsListEvent>(&CallHistoryBloc::onDeferredMyCalls);
    on<CallHistoryDeferredUpdateMissedCallsListEvent>(&CallHistoryBloc::onDeferredMissedCalls);
    on<CallHistoryRefreshWithContactBookEvent>(&CallHistoryBloc::onRefreshWithContactBook);
    // The alert hangs on entering the error state, not on the catch block, so whatever leads to
    // that state is reported the same way.
    onEntering(
        this, [](const CallHistoryState &s) { return s.status == CallHistoryState::Status::error; },
        [this](const CallHistoryState &s) { present(QVariant::fromValue(SnackBarRequest::alert(s.error))); });
}

CallHistoryBloc::~CallHistoryBloc()
{
    // Both handles may already be disconnected by removeListeners(); disconnecting such a handle
    // again does nothing.
    QObject::disconnect(m_voipConnection);
    QObject::disconnect(m_contactBookConnection);
}

// Asks for the one refresh that gives colleagues their names. The flag is set before the event is
// added and is never reset, so further loaded notifications, even after the listeners are removed
// and added again, do not empty the caches a second time.
void CallHistoryBloc::onContactBookLoaded()
{
    if (m_refreshedWithContactBook || isClosed())
        return;
    log.d(this, QStringLiteral("ContactBook loaded, refreshing call history with employee names"));
    m_refreshedWithContactBook = true;
    add(CallHistoryRefreshWithContactBookEvent {});
}

void CallHistoryBloc::onInternetOnline()
{
    AbstractInternetBloc::onInternetOnline();
    add(CallHistoryLoadEvent {});
}

void CallHistoryBloc::addListeners()
{
    AbstractInternetBloc::addListeners();
    // The telephony controller and the contact book are both optional: without one, its trigger
    // for a reload is simply absent. The connection handles are kept so that removeListeners() can
    // end exactly these subscriptions.
    if (m_voip)
        m_voipConnection = connect(m_voip, &BlocBase::stateChanged, this, &CallHistoryBloc::onTelephonyState);
    if (m_contactBook)
        m_contactBookConnection = m_contactBook->subscribeLoaded(this, [this] { onContactBookLoaded(); });
}

void CallHistoryBloc::removeListeners()
{
    AbstractInternetBloc::removeListeners();
    QObject::disconnect(m_voipConnection);
    QObject::disconnect(m_contactBookConnection);
}

// Compares the number of calls with the one seen at the previous telephony state. With counts
// arriving as 0, 1, 1, 0, the first only fills m_latestCallCount, the second loads, the third does
// nothing and the fourth loads again. A state in which one call replaces another keeps the count
// and causes no load.
void CallHistoryBloc::onTelephonyState()
{
    if (!m_voip || isClosed())
        return;
    m_previousCallCount = m_latestCallCount;
    m_latestCallCount = m_voip->state().calls.size();
    if (m_previousCallCount && *m_previousCallCount != *m_latestCallCount)
        add(CallHistoryLoadEvent {});
}

QCoro::Task<> CallHistoryBloc::onLoad(CallHistoryLoadEvent, Out out)
{
    log.d(this, QStringLiteral("_onCallHistoryLoadEvent"));
    try {
        out(CallHistoryState::loading());
        const QList<MyCall> myCalls = co_await m_repository->getCachedMyCallsList(m_myCallsCallback);
        // Each co_await can outlast this handler's right to emit, so isDone() is tested after
        // every one before going on.
        if (out.isDone())
            co_return;
        const QList<MissedCall> missedCalls
            = co_await m_repository->getCachedMissedCallsList(m_missedCallsCallback);
        if (out.isDone())
            co_return;
        // The user is read only now, after both waits, so the state carries the user stored at the
        // end of the load.
        out(CallHistoryState::loaded(myCalls, missedCalls, m_users->getUser(), m_telephonyData));
    } catch (const OperationCanceled &) {
        // The caches were emptied under this read (the contact book's first load asks for lists
        // with employee names): it is no failure, and a new read waits for the fresh fetch.
        if (out.isDone())
            co_return;
        log.d(
            this, QStringLiteral("_onCallHistoryLoadEvent: the lists were refreshed meanwhile, read again"));
        add(CallHistoryLoadEvent {});
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        log.e(this, QStringLiteral("_onCallHistoryLoadEvent"), LogError::withStack(error));
        out(CallHistoryState::failed(LogError::withStack(error).text));
    }
}

void CallHistoryBloc::onDeferredMyCalls(CallHistoryDeferredUpdateMyCallsListEvent event, Out out)
{
    log.d(this, QStringLiteral("_onCallHistoryDeferredUpdateMyCallsListEvent"));
    // copyWith() always yields a loaded state, so without this test a late list would end a
    // running load early or cover an error.
    if (state().status != CallHistoryState::Status::loaded)
        return;
    out(state().copyWith(m_telephonyData, m_users->getUser(), event.list));
}

void CallHistoryBloc::onDeferredMissedCalls(CallHistoryDeferredUpdateMissedCallsListEvent event, Out out)
{
    log.d(this, QStringLiteral("_onCallHistoryDeferredUpdateMissedCallsListEvent"));
    if (state().status != CallHistoryState::Status::loaded)
        return;
    // The nullopt stands for the agent's own calls and keeps the present list; an empty list in
    // its place would clear it.
    out(state().copyWith(m_telephonyData, m_users->getUser(), std::nullopt, event.list));
}

QCoro::Task<> CallHistoryBloc::onRefreshWithContactBook(CallHistoryRefreshWithContactBookEvent, Out out)
{
    log.d(this, QStringLiteral("_onCallHistoryRefreshWithContactBookEvent"));
    // The caches must be emptied before the load is added, or that load could be answered with the
    // old lists without names. A load already waiting on them ends in OperationCanceled and adds
    // its own repeat.
    co_await m_repository->refreshCallHistoryCaches();
    if (out.isDone())
        co_return;
    add(CallHistoryLoadEvent {});
}

} // namespace qv
