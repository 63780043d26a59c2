// The agent's presence status: applying a status, the do-not-disturb timer, the statuses
// the service sets, the custom statuses and the wrap-up time after a conversation.

#include "bloc/core/core_status.h"

#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "services/helpers/timer_source.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace qv {

using namespace core_internal;

namespace {

bool isDndOrCustom(const AppStatus &status)
{
    return status.kind() == AppStatus::Kind::dnd || status.isCustom();
}

std::optional<AppStatus> listedStatus(const std::optional<QList<AppStatus>> &list, qint64 id)
{
    if (!list)
        return std::nullopt;
    for (const AppStatus &status : *list) {
        if (status.id() == id)
            return status;
    }
    return std::nullopt;
}

/// The wait before the `attempt`-th new try of a report (1: the first): twice the one before,
/// from the first wait up to the longest.
qint64 retryWaitMs(int attempt)
{
    const int doublings = std::clamp(attempt - 1, 0, 6);
    return std::min<qint64>(
        qint64(CoreStatus::retryFirst.count()) << doublings, CoreStatus::retryLongest.count());
}

QHash<quint64, CoreStatus *> &liveUnits()
{
    static QHash<quint64, CoreStatus *> units;
    return units;
}

} // namespace

CoreStatus::CoreStatus(Collaborators collaborators, Host host)
    : m_c(collaborators)
    , m_host(std::move(host))
{
    if (!m_c.users || !m_c.settings || !m_c.timers || !m_host.isComplete())
        throw std::invalid_argument("CoreStatus: the user, settings and clock are required");
    static quint64 nextInstanceId = 0;
    m_instanceId = ++nextInstanceId;
    liveUnits().insert(m_instanceId, this);
    if (const VoIPState *voip = m_c.voip.state())
        m_lastEndedConversationCallId = voip->lastEndedConversationCallId;
}

CoreStatus::~CoreStatus()
{
    liveUnits().remove(m_instanceId);
}

QDateTime CoreStatus::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_c.timers->nowMs());
}

bool CoreStatus::soundOnMessage() const
{
    return m_c.settings->getSettings()
        .notificationsAndSoundsSettings()
        .isMessengerSoundNotificationOnMessageEnabled();
}

QCoro::Task<> CoreStatus::storeUser(User user)
{
    co_await m_c.users->setUser(user);
    m_c.voip.send(UpdateUserVoIPEvent { std::move(user) });
}

void CoreStatus::setDndTimer(std::optional<QDateTime> end)
{
    if (m_dndTimer)
        m_dndTimer->cancel();
    m_dndTimer.reset();
    if (!end)
        return;
    const qint64 left = std::max<qint64>(0, end->toMSecsSinceEpoch() - m_c.timers->nowMs());
    const std::function<void(const Request &)> raise = m_host.raise;
    const std::function<bool()> isClosed = m_host.isClosed;
    // The timer is dropped with the unit, which the controller outlives.
    m_dndTimer = m_c.timers->singleShot(std::chrono::milliseconds(left), [raise, isClosed] {
        if (!isClosed())
            raise(UserSetAppStatusCoreEvent { AppStatus::onlineStatus() });
    });
}

bool CoreStatus::isDndTimerPending() const
{
    return m_dndTimer && m_dndTimer->isActive();
}

void CoreStatus::stop()
{
    m_dndTimer.reset();
    m_resendTimer.reset();
}

QCoro::Task<> CoreStatus::setStatus(UserSetAppStatusCoreEvent event, Out out)
{
    try {
        const std::optional<User> stored = m_c.users->getUser();
        if (!stored)
            throw std::runtime_error("no user is stored");
        const AppStatus &status = event.status;
        std::optional<QDateTime> end;
        if (status.dndTimerValue())
            end = dndTimerUntil(*status.dndTimerValue(), now());
        const User user = stored->copyWith({ .appStatus = status, .dndUntil = valueOf(end) });
        // Kept to put back when the service refuses the report.
        const User &previous = *stored;
        setDndTimer(end);
        co_await storeAndReport(user, previous, event.forced, out);
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_userSetAppStatusCoreEvent"), std::current_exception());
    }
}

QCoro::Task<> CoreStatus::storeAndReport(User user, User previous, bool forced, Out &out)
{
    const AppStatus &status = user.appStatus();
    const bool notice = !(isDndOrCustom(m_host.state().appStatus) && isDndOrCustom(status));
    const quint64 turn = ++m_statusTurn;
    co_await storeUser(user);
    if (out.isDone() || turn != m_statusTurn)
        co_return;
    // The telephony controller takes or refuses calls by this status from now on, so the page
    // shows it now too, not only once the service has answered (which takes seconds while
    // reports go unanswered).
    out(m_host.state().copyWith({ .appStatus = status }));
    const std::optional<qint64> customId = status.isCustom() ? std::optional(status.id()) : std::nullopt;
    const StatusReport report = co_await m_c.users->sendVytSipStatus(customId);
    if (out.isDone())
        co_return;
    if (turn != m_statusTurn) {
        // Another status was applied meanwhile: the page and the telephony controller follow
        // that one, and its own report tells the service.
        log.d(m_host.owner,
            QStringLiteral("_userSetAppStatusCoreEvent: the answer for %1 came after a newer status")
                .arg(status.toString()));
        co_return;
    }
    if (status.isCustom() && report == StatusReport::refused) {
        m_host.raise(CoreCustomStatusErrorEvent {});
        co_return;
    }
    if (report == StatusReport::refused && !forced) {
        log.w(m_host.owner,
            QStringLiteral("_userSetAppStatusCoreEvent: the service refused %1").arg(status.toString()));
        co_await putBack(status, std::move(previous), turn, out);
        co_return;
    }
    m_refusedStatus.reset();
    m_refusals = 0;
    switch (report) {
    case StatusReport::accepted:
        reportTaken();
        break;
    case StatusReport::refused:
        // Forced: the agent cannot take calls, whatever the service holds.
        log.w(m_host.owner,
            QStringLiteral(
                "_userSetAppStatusCoreEvent: the service refused %1; kept, as the program needs it")
                .arg(status.toString()));
        break;
    case StatusReport::undelivered:
        // Nothing says the service holds another status: the agent's choice stands here (the
        // telephony controller already follows it) and the service hears it later.
        log.w(m_host.owner,
            QStringLiteral("_userSetAppStatusCoreEvent: %1 did not reach the service; kept, sent again later")
                .arg(status.toString()));
        oweReport(previous.appStatus(), previous.dndUntil(), forced);
        break;
    }
    if (notice)
        Q_EMIT statusChanged(status);
}

QCoro::Task<> CoreStatus::putBack(AppStatus status, User previous, quint64 turn, Out &out)
{
    // The service keeps the status it had: so do the stored user, the telephony controller's
    // user and the page, and the agent is told once that the change did not reach the service.
    const bool again = m_refusedStatus == status;
    m_refusedStatus = status;
    m_refusals = again ? m_refusals + 1 : 1;
    co_await storeUser(previous);
    if (out.isDone() || turn != m_statusTurn)
        co_return;
    setDndTimer(timerAfterRefusal(previous.dndUntil()));
    out(m_host.state().copyWith({ .appStatus = previous.appStatus() }));
    if (!again)
        Q_EMIT statusReportFailed(status);
}

void CoreStatus::oweReport(AppStatus previous, std::optional<QDateTime> previousEnd, bool forced)
{
    // A report owed already keeps what the service held before it: the statuses since never
    // reached it.
    if (!m_reportOwed) {
        m_owedPrevious = std::move(previous);
        m_owedPreviousEnd = std::move(previousEnd);
    }
    m_owedForced = forced;
    m_reportOwed = true;
    ++m_unanswered;
    if (m_resendTimer)
        m_resendTimer->cancel();
    m_resendTimer.reset();
    // While the internet is away nothing is tried: its return sends the status at once.
    if (!m_host.state().isInternetAvailable)
        return;
    const quint64 id = m_instanceId;
    m_resendTimer = m_c.timers->singleShot(std::chrono::milliseconds(retryWaitMs(m_unanswered)), [id] {
        CoreStatus *self = liveUnits().value(id, nullptr);
        if (!self || self->m_host.isClosed() || !self->m_reportOwed)
            return;
        if (!self->m_host.state().isInternetAvailable)
            return;
        self->m_host.runDetached(self->resendStatus(), QStringLiteral("resend the status"));
    });
}

void CoreStatus::reportTaken()
{
    m_reportOwed = false;
    m_owedForced = false;
    m_unanswered = 0;
    m_resendTimer.reset();
}

std::optional<QDateTime> CoreStatus::timerAfterRefusal(const std::optional<QDateTime> &previousEnd) const
{
    if (!previousEnd || *previousEnd > now())
        return previousEnd;
    // The kept period is over: this was its return to online, which is asked again later,
    // each refusal waiting twice as long as the one before (5 s, 10 s, ... at most 5 min).
    // Armed for the past, the timer would report again at once, without end.
    return now().addMSecs(retryWaitMs(m_refusals));
}

void CoreStatus::customStatusFailed(CoreCustomStatusErrorEvent, Out out)
{
    // The agent may have left the custom status since: the page then shows the status the
    // telephony controller follows, not a do-not-disturb it does not.
    const std::optional<User> user = m_c.users->getUser();
    if (!user || !user->appStatus().isCustom()) {
        log.d(
            m_host.owner, QStringLiteral("_coreCustomStatusErrorEvent: the custom status was left already"));
        return;
    }
    Q_EMIT customStatusError();
    out(m_host.state().copyWith({ .appStatus = AppStatus::dndStatus() }));
}

void CoreStatus::restoreDnd()
{
    const CoreState state = m_host.state();
    const AppStatus status = state.user.appStatus();
    if (status.isOnline())
        return;
    // A plain do-not-disturb with an end is a wrap-up (timed statuses carry their own kind):
    // like a timed status it ends when its time is up, also when that came while the
    // program was not running. Without an end it is the agent's or the program's own.
    if (const std::optional<QDateTime> &until = state.user.dndUntil()) {
        if (*until <= now()) {
            log.i(m_host.owner,
                QStringLiteral("restoreDnd: %1 ended at %2 while the program was not running")
                    .arg(status.toString(), until->toString(Qt::ISODateWithMs)));
            m_host.raise(UserSetAppStatusCoreEvent { AppStatus::onlineStatus() });
            return;
        }
        setDndTimer(*until);
        return;
    }
    if (status.kind() == AppStatus::Kind::dnd)
        return;
    if (status.dndTimerValue()) {
        setDndTimer(dndTimerUntil(*status.dndTimerValue(), now()));
        return;
    }
    m_host.raise(UserSetAppStatusCoreEvent { AppStatus::dndStatus() });
}

QCoro::Task<> CoreStatus::resendStatus()
{
    const AppStatus status = m_host.state().appStatus;
    const std::optional<qint64> customId = status.isCustom() ? std::optional(status.id()) : std::nullopt;
    const quint64 id = m_instanceId;
    const quint64 turn = m_statusTurn;
    if (m_resendTimer)
        m_resendTimer->cancel();
    const StatusReport report = co_await m_c.users->sendVytSipStatus(customId);
    CoreStatus *self = liveUnits().value(id, nullptr);
    if (!self || self->m_host.isClosed())
        co_return;
    if (turn != self->m_statusTurn) {
        // A status applied meanwhile sent its own report, which decides.
        co_return;
    }
    switch (report) {
    case StatusReport::accepted:
        self->reportTaken();
        break;
    case StatusReport::refused:
        // Handled as a refusal of the first report: through the controller's queue, which
        // publishes what it puts back.
        log.w(self->m_host.owner,
            QStringLiteral("resendStatus: the service refused %1").arg(status.toString()));
        self->m_host.raise(CoreStatusResendRefusedEvent { status, turn });
        break;
    case StatusReport::undelivered:
        if (self->m_reportOwed)
            self->oweReport(self->m_owedPrevious, self->m_owedPreviousEnd, self->m_owedForced);
        break;
    }
}

QCoro::Task<> CoreStatus::resendRefused(CoreStatusResendRefusedEvent event, Out out)
{
    try {
        if (event.turn != m_statusTurn || !m_reportOwed) {
            // A status applied meanwhile sent its own report, which decides.
            co_return;
        }
        const AppStatus previous = m_owedPrevious;
        const std::optional<QDateTime> previousEnd = m_owedPreviousEnd;
        const bool forced = m_owedForced;
        reportTaken();
        if (event.status.isCustom()) {
            customStatusFailed({}, out);
            co_return;
        }
        if (forced) {
            log.w(m_host.owner,
                QStringLiteral("resendStatus: the service refused %1; kept, as the program needs it")
                    .arg(event.status.toString()));
            co_return;
        }
        const std::optional<User> user = m_c.users->getUser();
        if (!user)
            throw std::runtime_error("no user is stored");
        User restored = user->copyWith({ .appStatus = previous, .dndUntil = valueOf(previousEnd) });
        // Its own turn: an answer still on its way for the refused status changes nothing.
        const quint64 turn = ++m_statusTurn;
        co_await putBack(event.status, std::move(restored), turn, out);
    } catch (...) {
        m_host.reportFailure(QStringLiteral("resendStatus"), std::current_exception());
    }
}

// --- Statuses set on the service ----------------------------------------------------------

void CoreStatus::statusChangedOnService(const QString &sipName, const QString &status,
    ChangeStatusInitiator initiator, std::optional<qint64> customStatusId)
{
    const std::optional<User> user = m_c.users->getUser();
    if (m_host.isClosed() || !user || user->qevSip() != sipName) {
        log.d(m_host.owner, QStringLiteral("onStatusChanged: for %1, not this agent").arg(sipName));
        return;
    }
    const QString body = initiator == ChangeStatusInitiator::manager
        ? QCoreApplication::translate("qv", "Your status was changed by administrator")
        : QCoreApplication::translate("qv", "Your status was changed automatically");
    m_host.notify(body, QCoreApplication::translate("qv", "Status changed"), soundOnMessage());
    applyStatusFromServer(status, customStatusId);
}

QCoro::Task<> CoreStatus::getActualSipStatus(GetActualSipStatusEvent, Out out)
{
    try {
        const std::optional<ActualSipStatus> actual = co_await m_c.users->getActualSipStatus();
        if (out.isDone() || !actual)
            co_return;
        if (actual->changeStatusInitiator != ChangeStatusInitiator::manager) {
            log.d(m_host.owner, QStringLiteral("_getActualSipStatus: ignored, not set by a manager"));
            co_return;
        }
        applyStatusFromServer(actual->statusType, actual->customStatusId);
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_getActualSipStatus"), std::current_exception());
    }
}

void CoreStatus::applyStatusFromServer(const QString &statusType, std::optional<qint64> customStatusId)
{
    if (statusType == QLatin1String("online")) {
        m_host.raise(UserSetAppStatusCoreEvent { AppStatus::onlineStatus() });
    } else if (statusType == QLatin1String("doNotDisturb")) {
        std::optional<AppStatus> custom;
        if (customStatusId)
            custom = listedStatus(m_host.state().customStatuses, *customStatusId);
        m_host.raise(UserSetAppStatusCoreEvent { custom.value_or(AppStatus::dndStatus()) });
    }
}

// --- Custom statuses ----------------------------------------------------------------------

QCoro::Task<QList<AppStatus>> CoreStatus::loadCustomStatuses()
{
    // The callback keeps only trivially destructible captures: the cache may copy and drop it
    // on any path, and the unit may be gone when it runs.
    // Named first: g++ 12 destroys the temporaries of a co_await expression twice.
    const quint64 id = m_instanceId;
    std::function<void(const QList<AppStatus> &)> refreshed = [id](const QList<AppStatus> &fresh) {
        if (CoreStatus *self = liveUnits().value(id, nullptr); self && !self->m_host.isClosed())
            self->m_host.raise(CoreGetStatusesEvent { fresh });
    };
    QList<AppStatus> list = co_await m_c.users->getCustomStatusesCached(std::move(refreshed));
    co_return list;
}

QCoro::Task<> CoreStatus::getStatuses(CoreGetStatusesEvent event, Out out)
{
    try {
        if (!m_c.users->getUser())
            co_return;
        QList<AppStatus> list;
        if (event.statuses) {
            list = *event.statuses;
        } else {
            list = co_await loadCustomStatuses();
            if (out.isDone())
                co_return;
        }
        const std::optional<User> user = m_c.users->getUser();
        if (user && user->appStatus().isCustom()) {
            const std::optional<AppStatus> found = listedStatus(list, user->appStatus().id());
            AppStatus status;
            if (found && !found->name().isEmpty()) {
                status = user->appStatus().copyWithCustom(found->name());
            } else {
                status = AppStatus::dndStatus();
                Q_EMIT customStatusError();
            }
            User updated = user->copyWith({ .appStatus = status });
            co_await storeUser(std::move(updated));
            if (out.isDone())
                co_return;
            out(m_host.state().copyWith({ .appStatus = status }));
        }
        out(m_host.state().copyWith({ .customStatuses = list, .filteredCustomStatuses = list }));
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_coreGetStatusesEvent"), std::current_exception());
        out(m_host.state().copyWith(
            { .customStatuses = QList<AppStatus>(), .filteredCustomStatuses = QList<AppStatus>() }));
    }
}

void CoreStatus::filterCustomStatuses(CoreFilterCustomStatusesEvent event, Out out)
{
    const CoreState state = m_host.state();
    const QList<AppStatus> base = state.customStatuses.value_or(QList<AppStatus>());
    QList<AppStatus> filtered;
    const QString search = event.search.toLower();
    for (const AppStatus &status : base) {
        if (search.isEmpty() || status.name().toLower().contains(search))
            filtered << status;
    }
    out(state.copyWith({ .filteredCustomStatuses = filtered }));
}

// --- Wrap-up time -------------------------------------------------------------------------

void CoreStatus::telephonyChanged()
{
    const VoIPState *voip = m_c.voip.state();
    if (!voip)
        return;
    const std::optional<QString> id = voip->lastEndedConversationCallId;
    const bool newlyEnded = id && id != m_lastEndedConversationCallId;
    // Noted before the wrap-up runs: it hands the user to the telephony controller, whose new
    // state comes back here at once and must not start the wrap-up again.
    m_lastEndedConversationCallId = id;
    if (newlyEnded && !m_host.isClosed())
        m_host.raise(CoreApplyWrapUpTimeSettingsEvent {});
}

QCoro::Task<> CoreStatus::applyWrapUpTime(CoreApplyWrapUpTimeSettingsEvent, Out out)
{
    try {
        std::optional<User> user = m_c.users->getUser();
        if (!user || !user->wrapUpTimeSettings() || !user->wrapUpTimeSettings()->enabled())
            co_return;
        // The wrap-up counts from the end of the conversation, not from the answer below.
        const QDateTime endedAt = now();
        // A wrap-up shows its custom status whether or not the agent has opened the status
        // menu yet (which loads the project's list): one that starts before loads the list.
        const std::optional<qint64> wrapUpStatusId = user->wrapUpTimeSettings()->customStatusId();
        if (wrapUpStatusId && user->appStatus().isOnline() && !isDndTimerPending()
            && !m_host.state().customStatuses) {
            co_await loadListForWrapUp(out);
            if (out.isDone())
                co_return;
            // The agent may have chosen a status meanwhile: what follows reads the user anew.
            user = m_c.users->getUser();
            if (!user || !user->wrapUpTimeSettings() || !user->wrapUpTimeSettings()->enabled())
                co_return;
        }
        const WrapUpTimeSettings settings = *user->wrapUpTimeSettings();
        const bool pending = isDndTimerPending();
        if (!user->appStatus().isOnline() && !pending) {
            log.d(m_host.owner,
                QStringLiteral("_applyWrapUpTime: user is not online and not in wrap-up time, skip"));
            co_return;
        }
        const QDateTime wrapUpEnd = endedAt.addSecs(settings.duration());
        if (pending) {
            // A running period is only ever lengthened: a timed do-not-disturb that ends
            // after this wrap-up keeps its own end.
            const QDateTime end = std::max(wrapUpEnd, user->dndUntil().value_or(wrapUpEnd));
            setDndTimer(end);
            // Built before the co_await: g++ 12 destroys the temporaries of a co_await
            // expression twice.
            User extended = user->copyWith({ .dndUntil = valueOf(std::optional(end)) });
            co_await storeUser(std::move(extended));
            co_return;
        }
        AppStatus status = AppStatus::dndStatus();
        if (settings.customStatusId())
            status = listedStatus(m_host.state().customStatuses, *settings.customStatusId()).value_or(status);
        const User updated
            = user->copyWith({ .appStatus = status, .dndUntil = valueOf(std::optional(wrapUpEnd)) });
        setDndTimer(wrapUpEnd);
        co_await storeAndReport(updated, *user, false, out);
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_applyWrapUpTime"), std::current_exception());
    }
}

QCoro::Task<> CoreStatus::loadListForWrapUp(Out &out)
{
    QList<AppStatus> list;
    try {
        list = co_await loadCustomStatuses();
    } catch (...) {
        // Without the list the wrap-up is the plain do-not-disturb, for its time all the same.
        m_host.reportFailure(
            QStringLiteral("_applyWrapUpTime: the custom statuses"), std::current_exception());
        co_return;
    }
    if (out.isDone() || m_host.state().customStatuses)
        co_return;
    out(m_host.state().copyWith({ .customStatuses = list, .filteredCustomStatuses = list }));
}

void CoreStatus::wrapUpSettingsChanged(Json frame)
{
    if (!m_host.isClosed())
        m_host.raise(CoreWrapUpTimeSettingsUpdatedEvent { std::move(frame) });
}

QCoro::Task<> CoreStatus::storeWrapUpSettings(CoreWrapUpTimeSettingsUpdatedEvent event, Out out)
{
    try {
        const std::optional<User> user = m_c.users->getUser();
        if (!user)
            co_return;
        const Json &m = event.message;
        auto has = [&m](const char *key) { return m.is_object() && m.contains(key) && !m[key].is_null(); };
        const bool enabled = has("enabled") && m["enabled"].get<bool>();
        const qint64 duration
            = has("duration") ? m["duration"].get<qint64>() : WrapUpTimeSettings::defaultDuration;
        std::optional<qint64> customStatusId;
        if (has("custom_status_id"))
            customStatusId = m["custom_status_id"].get<qint64>();
        QList<qint64> departments;
        if (has("department_ids")) {
            for (const Json &id : m["department_ids"])
                departments << id.get<qint64>();
        }
        bool effective = enabled;
        if (enabled && !departments.isEmpty()) {
            effective = std::any_of(user->departments().begin(), user->departments().end(),
                [&departments](const AccountDepartment &d) { return departments.contains(d.id()); });
        }
        User updated = user->copyWith(
            { .wrapUpTimeSettings = WrapUpTimeSettings(effective, duration, customStatusId) });
        co_await storeUser(std::move(updated));
        if (out.isDone())
            co_return;
        log.i(m_host.owner,
            QStringLiteral("_WrapUpTimeSettingsUpdated: effectivelyEnabled:%1 duration:%2")
                .arg(effective ? "true" : "false")
                .arg(duration));
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_wrapUpTimeSettingsUpdated"), std::current_exception());
    }
}

void CoreStatus::autoDndNotice()
{
    m_host.notify(QCoreApplication::translate(
                      "qv", "Due to prolonged connection loss, you have been switched to Do Not Disturb"),
        QCoreApplication::translate("qv", "Dear Manager"), soundOnMessage());
}

} // namespace qv
