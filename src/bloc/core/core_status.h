#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/core/core_events.h"
#include "bloc/core/core_unit_host.h"
#include "bloc/voip/voip_port.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

class SettingsRepository;
class TimerHandle;
class TimerSource;
class UserRepository;

/**
 * @brief The agent's presence status on the main page: the status the agent picks, the
 * timed do-not-disturb and its one timer, the statuses the service sets, the custom
 * statuses and the wrap-up time after a conversation.
 *
 * It is the only place that changes the status: it stores the user, hands it to the
 * telephony controller, shows it on the page and only then reports it to the service; the page
 * always shows the status the telephony controller acts on, and the answer to an earlier
 * report changes nothing once a newer status is applied. A status the service refuses (its
 * "false", a result that is no flag, or a JSON-RPC error) is put back; a refused return to
 * online is asked again after a growing wait; a refused custom status shows do-not-disturb and
 * the error. A report that got no answer of the service's own (no connection, the connection
 * dropped, a time-out, an HTTP error, a body that is no JSON) leaves the chosen status in force
 * and is sent again: when the internet comes back, and while it is there, after a growing wait;
 * refused then, it is put back as a first report would have been. The do-not-disturb the
 * program forces (no usable audio device, a blocked version) is never put back. A timed
 * do-not-disturb or a wrap-up stored before a restart ends at start when its end has passed
 * and otherwise keeps its end.
 * Its slice of the main page's state is `appStatus`, `customStatuses` and
 * `filteredCustomStatuses`.
 */
class CoreStatus : public QObject
{
    Q_OBJECT

public:
    /// What the unit hands back to the controller.
    using Request = std::variant<UserSetAppStatusCoreEvent, CoreGetStatusesEvent,
        core_internal::CoreCustomStatusErrorEvent, core_internal::CoreApplyWrapUpTimeSettingsEvent,
        core_internal::CoreWrapUpTimeSettingsUpdatedEvent, core_internal::CoreStatusResendRefusedEvent>;
    using Host = CoreUnitHost<Request>;
    using Out = Emitter<CoreState>;

    struct Collaborators
    {
        UserRepository *users = nullptr;
        SettingsRepository *settings = nullptr;
        TimerSource *timers = nullptr;
        VoIPPort voip {}; ///< optional: the user is then only stored
    };

    /// The first and the longest wait before a refused return to online, or a report that
    /// was never answered, is sent again.
    static constexpr std::chrono::milliseconds retryFirst { 5000 };
    static constexpr std::chrono::milliseconds retryLongest { 300000 };

    CoreStatus(Collaborators collaborators, Host host);
    ~CoreStatus() override;

    // The handlers of the unit's events.
    QCoro::Task<> setStatus(UserSetAppStatusCoreEvent event, Out out);
    QCoro::Task<> getStatuses(CoreGetStatusesEvent event, Out out);
    void filterCustomStatuses(CoreFilterCustomStatusesEvent event, Out out);
    void customStatusFailed(core_internal::CoreCustomStatusErrorEvent event, Out out);
    /// A status sent again after its report went unanswered was refused: as a refused first
    /// report, the status before it comes back (a custom one shows DND) unless it was forced.
    QCoro::Task<> resendRefused(core_internal::CoreStatusResendRefusedEvent event, Out out);
    QCoro::Task<> applyWrapUpTime(core_internal::CoreApplyWrapUpTimeSettingsEvent event, Out out);
    QCoro::Task<> storeWrapUpSettings(core_internal::CoreWrapUpTimeSettingsUpdatedEvent event, Out out);
    QCoro::Task<> getActualSipStatus(GetActualSipStatusEvent event, Out out);

    /// At start: a timed status or wrap-up stored before keeps its end, or ends now when that
    /// has passed; an untimed custom status becomes DND.
    void restoreDnd();
    /// Reports the status shown again (the internet is back, or a report is owed).
    QCoro::Task<> resendStatus();
    /// Whether a report the service never answered is still owed to it.
    bool isReportOwed() const { return m_reportOwed; }
    /// The service changed an agent's status (this agent's only is applied).
    void statusChangedOnService(const QString &sipName, const QString &status,
        ChangeStatusInitiator initiator, std::optional<qint64> customStatusId);
    /// The service sent new wrap-up settings.
    void wrapUpSettingsChanged(Json frame);
    /// The service switched the agent to DND after a long loss of connection.
    void autoDndNotice();
    /// The telephony controller's state changed: a newly ended conversation starts the wrap-up.
    void telephonyChanged();
    /// Drops the timer (the controller closes).
    void stop();

    bool isDndTimerPending() const;

Q_SIGNALS:
    void statusChanged(const qv::AppStatus &status);
    void statusReportFailed(const qv::AppStatus &status);
    void customStatusError();

private:
    /// Stores the user, hands it to the telephony controller, reports the status and shows
    /// it; a refused report puts `previous` back (a refused custom status shows DND) unless
    /// the status is `forced`; an unanswered one keeps the status and is owed.
    QCoro::Task<> storeAndReport(User user, User previous, bool forced, Out &out);
    /// The service refused `status`: `previous` is stored, handed on and shown again; the
    /// agent is told once for the same status refused in a row.
    QCoro::Task<> putBack(AppStatus status, User previous, quint64 turn, Out &out);
    /// A report went unanswered: it is sent again later (at once when the internet returns).
    /// `previous` (ending at `previousEnd`) is the status the service held before, as far as
    /// is known.
    void oweReport(AppStatus previous, std::optional<QDateTime> previousEnd, bool forced);
    void reportTaken();
    QCoro::Task<> storeUser(User user);
    void setDndTimer(std::optional<QDateTime> end);
    /// When the timer of the status put back after a refusal fires: its own end while that
    /// is ahead, else a later try of the refused return to online.
    std::optional<QDateTime> timerAfterRefusal(const std::optional<QDateTime> &previousEnd) const;
    void applyStatusFromServer(const QString &statusType, std::optional<qint64> customStatusId);
    /// The project's custom statuses through the repository's short cache; a refresh it makes
    /// later comes back as a `CoreGetStatusesEvent`.
    QCoro::Task<QList<AppStatus>> loadCustomStatuses();
    /// Loads the custom statuses into the page's state for a wrap-up that names one; a failure
    /// is reported and leaves the state without them.
    QCoro::Task<> loadListForWrapUp(Out &out);
    bool soundOnMessage() const;
    QDateTime now() const;

    Collaborators m_c;
    Host m_host;
    quint64 m_instanceId = 0;
    std::unique_ptr<TimerHandle> m_dndTimer;
    /// The status the service refused last and how many times in a row (none once a report
    /// is taken).
    std::optional<AppStatus> m_refusedStatus;
    int m_refusals = 0;
    /// A report the service never answered waits to be sent again, how many times it went
    /// unanswered in a row, and the wait before the next try.
    bool m_reportOwed = false;
    int m_unanswered = 0;
    /// While a report is owed: the status (and its end) the service held before the one owed
    /// (the last it took, as far as is known), and whether the owed one was forced.
    AppStatus m_owedPrevious;
    std::optional<QDateTime> m_owedPreviousEnd;
    bool m_owedForced = false;
    std::unique_ptr<TimerHandle> m_resendTimer;
    std::optional<QString> m_lastEndedConversationCallId;
    /// Counts the statuses handed to the telephony controller: an answer to the report of
    /// an earlier one changes nothing.
    quint64 m_statusTurn = 0;
};

} // namespace qv
