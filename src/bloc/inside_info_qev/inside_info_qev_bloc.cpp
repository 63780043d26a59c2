/*
 * Loads the web analytics of one client and publishes them as states of the visitor-insight panel.
 * show() compares the wanted client with the state and queues a request or an emptying; a live
 * report or a returning connection queues a quiet reload. Both kinds of load end in load(), which
 * differs just in the live mark it sets. The clock is a member, so the live time and the ages in
 * content() come from the same source.
 */
#include "bloc/inside_info_qev/inside_info_qev_bloc.h"

#include "api/api_exception.h"
#include "repositories/caller_information_repository.h"
#include "repositories/settings_repository.h"

namespace qv {

namespace {

// An ApiException supplies its own message, other exceptions their what() text read as UTF-8.
QString failureText(const std::exception &e)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&e))
        return api->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// An empty clock is replaced by one that returns the current UTC time, so m_clock can be called
// without a check.
InsideInfoQEVBloc::InsideInfoQEVBloc(std::shared_ptr<CallerInformationRepository> repository,
    SettingsRepository *settings, EventsRepository *events, Clock clock, QObject *parent)
    : AbstractEventsBloc(events, InsideInfoQEVState {}, parent)
    , m_repository(std::move(repository))
    , m_settings(settings)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    on<InsideInfoQEVRequestEvent>(&InsideInfoQEVBloc::onRequest);
    on<InsideInfoQEVAddClientLiveInSiteEvent>(&InsideInfoQEVBloc::onLive);
    on<InsideInfoQEVShowErrorMessageEvent>(&InsideInfoQEVBloc::onShowError);
    on<InsideInfoQEVSetEmptyStateEvent>(&InsideInfoQEVBloc::onSetEmpty);
    // Listening starts after the handlers exist, because the listeners add events for them.
    startListeners();
}

InsideInfoQEVBloc::~InsideInfoQEVBloc() = default;

// Asking again for the client already loaded adds no event, so the view may call this repeatedly.
// An empty id on an empty panel does nothing either.
void InsideInfoQEVBloc::show(const QString &clientId)
{
    const InsideInfoQEVState &s = state();
    if (s.status == InsideInfoQEVState::Status::empty) {
        if (!clientId.isEmpty())
            add(InsideInfoQEVRequestEvent { clientId });
        return;
    }
    if (s.status == InsideInfoQEVState::Status::loaded && s.clientId != clientId) {
        if (clientId.isEmpty())
            add(InsideInfoQEVSetEmptyStateEvent {});
        else
            add(InsideInfoQEVRequestEvent { clientId });
    }
}

// Reads the clock on each call, so the age of the last page is counted from the moment of reading,
// not of loading.
InsideInfoQEVContent InsideInfoQEVBloc::content() const
{
    return InsideInfoQEVContent::of(state(), m_clock());
}

// Reports about clients other than the loaded one are dropped.
void InsideInfoQEVBloc::onLiveEvent(QString clientId)
{
    log.d(this, QStringLiteral("onLiveEvent: clientId:") + clientId);
    if (isClosed() || state().status != InsideInfoQEVState::Status::loaded || state().clientId != clientId)
        return;
    add(InsideInfoQEVAddClientLiveInSiteEvent { clientId });
}

// The base class handles the event first; then the loaded client is reloaded, as the shown data
// may have aged while offline.
void InsideInfoQEVBloc::onInternetOnline()
{
    AbstractEventsBloc::onInternetOnline();
    if (isClosed() || state().status != InsideInfoQEVState::Status::loaded)
        return;
    add(InsideInfoQEVAddClientLiveInSiteEvent { state().clientId });
}

QCoro::Task<> InsideInfoQEVBloc::onRequest(InsideInfoQEVRequestEvent event, Emitter<InsideInfoQEVState> out)
{
    log.d(this, QStringLiteral("_requestInsideInfoQEVEvent: clientId:") + event.clientId);
    // The loading state has no client id and no insight, so the former client's data leaves the
    // panel at once.
    InsideInfoQEVState loading;
    loading.status = InsideInfoQEVState::Status::loading;
    out(loading);
    co_await load(event.clientId, false, out);
}

// Emits no loading state, so the present data stays visible until the new answer replaces it.
QCoro::Task<> InsideInfoQEVBloc::onLive(
    InsideInfoQEVAddClientLiveInSiteEvent event, Emitter<InsideInfoQEVState> out)
{
    log.d(this, QStringLiteral("_addClientLiveInSiteEvent: clientId:") + event.clientId);
    co_await load(event.clientId, true, out);
}

// The id and the emitter are held by value, since they are used again after the coroutine resumes.
QCoro::Task<> InsideInfoQEVBloc::load(QString clientId, bool live, Emitter<InsideInfoQEVState> out)
{
    try {
        // A missing repository or settings object takes the same path as a failed request.
        if (!m_repository || !m_settings)
            throw std::runtime_error("Visitor insight is not available");
        const InsideInfo info = co_await m_repository->getQEVInsideInfo(clientId);
        // The emitter may have finished during the wait; the answer is then discarded.
        if (out.isDone())
            co_return;
        InsideInfoQEVState loaded;
        loaded.status = InsideInfoQEVState::Status::loaded;
        loaded.clientId = clientId;
        loaded.info = info;
        // Read after the answer arrived, so the sections follow the settings valid at that moment.
        loaded.settings = m_settings->getSettings().ostrelSettings();
        loaded.live = live;
        // 0 for an ordinary load; for a live one the time makes the state differ from the previous
        // live state even if the insight is equal.
        loaded.liveTime = live ? m_clock().toMSecsSinceEpoch() : 0;
        out(loaded);
    } catch (const std::exception &e) {
        if (out.isDone())
            co_return;
        log.e(this, QStringLiteral("_requestInsideInfoQEVEvent"), LogError::withStack(e));
        InsideInfoQEVState failed;
        failed.status = InsideInfoQEVState::Status::error;
        failed.errorText = failureText(e);
        failed.showSnackBar = true;
        // The flagged state goes out first, then the alert, and the queued event repeats the text
        // without the flag. The two states compare as different because the flag is part of the
        // error comparison.
        out(failed);
        Q_EMIT alert(failed.errorText);
        add(InsideInfoQEVShowErrorMessageEvent { failed.errorText, false });
    }
}

void InsideInfoQEVBloc::onShowError(InsideInfoQEVShowErrorMessageEvent event, Emitter<InsideInfoQEVState> out)
{
    log.d(this, QStringLiteral("_showMessageErrorEvent"));
    InsideInfoQEVState failed;
    failed.status = InsideInfoQEVState::Status::error;
    failed.errorText = event.text;
    failed.showSnackBar = event.showSnackBar;
    out(failed);
}

// A default state has the status empty, from which show() accepts the next client.
void InsideInfoQEVBloc::onSetEmpty(InsideInfoQEVSetEmptyStateEvent, Emitter<InsideInfoQEVState> out)
{
    log.d(this, QStringLiteral("_insideInfoQEVSetEmptyStateEvent"));
    out(InsideInfoQEVState {});
}

} // namespace qv
