/*
 * Turns the reports of the SIP user agent into events for the telephony controller, and drives the
 * sounds, the call clock and the power dialer's pause along the way. callReport() registers a new
 * call and handles what both directions share, then passes the rest to the incoming or the
 * outgoing handler. Both get the state as it was before the report, which therefore does not list
 * a call that is just starting. The ids in m_ringing tie the ringtone to the incoming calls that
 * still ring.
 */
#include "bloc/voip/voip_call_reports.h"

#include "app/app_logs.h"
#include "bloc/voip/call_identity.h"
#include "bloc/voip/voip_call_clock.h"
#include "bloc/voip/voip_environment.h"
#include "bloc/voip/voip_live_calls.h"
#include "bloc/voip/voip_sounds.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "services/helpers/str_helper.h"
#include "services/helpers/timer_source.h"
#include "sip/sip_user_agent.h"

#include <stdexcept>

namespace qv {

using namespace voip_internal;

VoIPCallReports::VoIPCallReports(Collaborators collaborators, Host host)
    : m_c(collaborators)
    , m_host(std::move(host))
{
    // The user repository and the power dialer are left out of this test because they are
    // optional; the code checks each of them before use.
    if (!m_c.settings || !m_c.timers || !m_c.sounds || !m_c.clock || !m_c.liveCalls || !m_host.isComplete())
        throw std::invalid_argument(
            "VoIPCallReports: the settings, timers, sounds, clock and live calls are required");
}

void VoIPCallReports::callReport(SipCall *call, const SipCallReport &report)
{
    if (!call)
        return;
    const QObject *owner = m_host.owner;
    if (m_host.isClosed()) {
        log.w(owner, QStringLiteral("callStateChanged: ignore sipua event due to bloc is closed"));
        return;
    }
    // Decisions are taken on the state as it was before this report's own events.
    const VoIPState before = m_host.state();
    log.d(owner,
        QStringLiteral("callStateChanged: calls:%1 state:%2")
            .arg(before.calls.size())
            .arg(toLogString(report.event)));
    // Id and number are worked out once, against the list as it was, so that the events raised
    // with them for this report agree with each other.
    const QString id = callIdOf(*call, before.calls);
    const QString number = callNumberOf(*call, id, before.calls);

    switch (report.event) {
    case SipCallEvent::initiation: {
        // Registered before any event is raised, because handlers reach the session through
        // liveCalls.
        m_c.liveCalls->insert(call);
        // The owner serves as context object, so Qt drops the connection when either it or the
        // call is destroyed. The id is captured by value because the lambda outlives this method.
        QObject::connect(
            call, &SipCall::referReceived, m_host.owner, [owner, id](const SipIncomingRefer &refer) {
                log.i(owner,
                    QStringLiteral("referReceived: id:%1 target:%2 referredBy:%3 status:%4")
                        .arg(id, withoutControlCharacters(refer.target),
                            withoutControlCharacters(refer.referredBy))
                        .arg(refer.statusCode));
            });
        // An outgoing session does not say why it was placed, so its type comes from the state's
        // extendedType, for example powerDialer or deepLinkSpy.
        const ExtendedCallTypes type = call->direction() == SipCallDirection::incoming
            ? ExtendedCallTypes::incoming
            : before.extendedType;
        const ExtendedCall created
            = ExtendedCall::create(call->callId(), id, type, number, m_c.timers->nowMs());
        // The new list is the earlier one plus this call. The break, not a return, lets the
        // direction handler below deal with the initiation as well.
        m_host.raise(UpdateCallsEvent { before.calls.with(created), id });
        break;
    }
    // Goes on to the direction handler too, where an outgoing call picks its ringing sound from
    // the status code.
    case SipCallEvent::progress:
        m_host.raise(ConnectingCallVoIPEvent { id, number });
        break;
    // Mute and hold reports return here: they change flags only and mean the same in both
    // directions, so no sound or clock is involved.
    case SipCallEvent::muted:
        m_host.raise(MuteCallVoipEvent { id, number });
        return;
    case SipCallEvent::unmuted:
        m_host.raise(UnmuteCallVoipEvent { id, number });
        return;
    case SipCallEvent::hold:
    case SipCallEvent::unhold:
        // The event carries the id alone, not whether the call was held or resumed.
        m_host.raise(CallHoldChangedVoIPEvent { call->callId() });
        return;
    default:
        break;
    }

    const QString direction = toLogString(call->direction());
    switch (call->direction()) {
    case SipCallDirection::incoming:
        log.d(owner,
            QStringLiteral("callStateChanged: incoming direction: %1, callState: %2")
                .arg(direction, toLogString(report.event)));
        incomingCallReport(before, call, report, id, number);
        break;
    case SipCallDirection::outgoing:
        log.d(owner,
            QStringLiteral("callStateChanged: outgoing direction: %1, callState: %2")
                .arg(direction, toLogString(report.event)));
        outgoingCallReport(before, report, id, number);
        break;
    }
}

void VoIPCallReports::incomingCallReport(const VoIPState &before, SipCall *call, const SipCallReport &report,
    const QString &id, const QString &number)
{
    const QObject *owner = m_host.owner;
    try {
        switch (report.event) {
        case SipCallEvent::initiation: {
            // Raised before the decision to decline, so the client data is passed on for declined
            // calls too.
            setClientDataFromCallHeaders(call, number);
            const std::optional<User> stored = m_c.users ? m_c.users->getUser() : std::nullopt;
            // A mismatch is only logged; the decision below follows the status in the state, not
            // the stored one.
            if (stored && !(stored->appStatus() == before.user.appStatus())) {
                log.w(owner,
                    QStringLiteral(
                        "_incomingCall: AppStatus is out of sync: user status: %1, state status: %2")
                        .arg(stored->appStatus().name(), before.user.appStatus().name()));
            }
            bool decline = false;
            // The first reason that applies wins: an offline user, too many calls, then the
            // settings. The count leaves out the new call, which is not in the earlier state.
            if (!before.user.appStatus().isOnline()) {
                log.d(owner,
                    QStringLiteral("DeclineCallControlVoIPEvent: offline user (status: %1)")
                        .arg(before.user.appStatus().name()));
                decline = true;
            } else if (before.calls.size() > callLimit) {
                log.d(owner,
                    QStringLiteral("DeclineCallControlVoIPEvent: count off calls more than %1")
                        .arg(callLimit));
                decline = true;
            } else if (isDeclineCall(before)) {
                log.d(owner,
                    QStringLiteral("DeclineCallControlVoIPEvent:settings decline inbound is true or power "
                                   "dialer is a priority"));
                decline = true;
            }
            // Returns before the ringtone, the clock and m_ringing are touched, so a declined call
            // makes no sound and has nothing to stop when its end is reported.
            if (decline) {
                m_host.raise(DeclineCallControlVoIPEvent { id, false });
                return;
            }
            log.d(owner,
                QStringLiteral("_incomingCall: callId: %1, declineId: %2")
                    .arg(id, before.awaitedIOSDeclineCallId.value_or(QStringLiteral("null"))));
            if (isPowerDialerRunning())
                m_c.powerDialer->setPause();
            m_c.sounds->setRingtoneVolume();
            // Recorded so that the end of this call can tell whether the ringtone is still needed
            // by another one.
            m_ringing.insert(id);
            m_c.sounds->playRingtone();
            m_c.clock->start();
            m_host.raise(IncomingCallVoIPEvent { id, number });
            return;
        }
        case SipCallEvent::ended:
        case SipCallEvent::failed: {
            // Only the ringtone of this call is stopped, and only when no other call still
            // rings: the ringtone of another call and the sounds of an outgoing call play on.
            if (m_ringing.remove(id) && m_ringing.isEmpty())
                m_c.sounds->stopLater();
            // While the agent talks on A and an incoming B fails, this is true and A stays active.
            // It is false when A itself fails, and for a report of ended.
            const bool keepActive = report.event == SipCallEvent::failed && before.activeCall
                && before.activeCall->callId() != id;
            m_host.raise(EndCallVoIPEvent { id, number, keepActive });
            return;
        }
        case SipCallEvent::confirmed:
            // Answering one call silences all that ring. A second caller's id is gone from the set
            // as well, so its later end does not touch the sounds.
            m_ringing.clear();
            m_c.sounds->stop();
            m_host.raise(ProgressCallVoIPEvent { id, number });
            return;
        default:
            return;
        }
    } catch (...) {
        log.e(owner, QStringLiteral("_incomingCall: id:%1, number:%2").arg(id, number),
            LogError::withStack(std::current_exception()));
    }
}

void VoIPCallReports::setClientDataFromCallHeaders(SipCall *call, const QString &number)
{
    try {
        // A missing header gives an empty id, and the event is still raised. Control characters
        // are removed because the text comes from the other side of the signalling.
        const QString clientId
            = withoutControlCharacters(call->initialHeader("X-G-Clientid").value_or(QString())).trimmed();
        const QString diversion = call->initialHeader("Diversion").value_or(QString());
        const QString to = StrHelper::getPhoneNumberFromDiversion(diversion).value_or(QString());
        m_host.raise(SetClientDataFromTelephonyEvent { number, clientId, QString(), to });
    } catch (...) {
        // Caught here so that unreadable headers cost only the client data; the caller goes on to
        // decide about the call.
        log.e(m_host.owner, QStringLiteral("_setClientDataFromCallHeaders"),
            LogError::withStack(std::current_exception()));
    }
}

bool VoIPCallReports::isPowerDialerRunning() const
{
    return m_c.powerDialer && m_c.powerDialer->isPowerDialerStarted();
}

bool VoIPCallReports::isDeclineCall(const VoIPState &before)
{
    const QObject *owner = m_host.owner;
    const auto &active = before.activeCall;
    log.d(
        owner, QStringLiteral("_isDeclineCall: id:") + (active ? active->callId() : QStringLiteral("null")));
    try {
        const Settings settings = m_c.settings->getSettings();
        const bool declineInbound = settings.voIPSettings().declineInbound();
        const bool priority = settings.powerDialerSettings().isPriority();
        // The line counts as busy during a conversation, or while an outgoing, dialer or spy call
        // is being set up. An incoming call that still rings does not count, so a second caller is
        // not declined on its account.
        const bool lineBusy = active
            && (active->extendedStatus() == ExtendedCallStatuses::progress
                || (active->isSettingUp()
                    && (active->type() == ExtendedCallTypes::outgoing
                        || active->type() == ExtendedCallTypes::powerDialer
                        || active->type() == ExtendedCallTypes::deepLinkSpy)));
        // With both settings on, either reason is enough. With priority alone only a running
        // dialer declines, and with declineInbound alone only a busy line does.
        if (declineInbound && priority) {
            log.d(owner, QStringLiteral("_isDeclineCall: declineInboundVoip && declineInboundPowerDialer"));
            return isPowerDialerRunning() || lineBusy;
        }
        if (priority) {
            log.d(owner, QStringLiteral("_isDeclineCall: declineInboundPowerDialer"));
            return isPowerDialerRunning();
        }
        if (declineInbound) {
            log.d(owner, QStringLiteral("_isDeclineCall: declineInboundVoip"));
            return lineBusy;
        }
        return false;
    } catch (...) {
        log.e(owner, QStringLiteral("_isDeclineCall: id:") + (active ? active->callId() : QString()),
            LogError::withStack(std::current_exception()));
        // If the settings cannot be read the call is let through, so an error does not cost the
        // agent a caller.
        return false;
    }
}

void VoIPCallReports::outgoingCallReport(
    const VoIPState &before, const SipCallReport &report, const QString &id, const QString &number)
{
    const QObject *owner = m_host.owner;
    log.d(owner,
        QStringLiteral("_outgoingCall: id:%1 number:%2 state:%3").arg(id, number, toLogString(report.event)));
    try {
        const ExtendedCall *listed = before.calls.find(id);
        // Applies to calls of type outgoing, not to the dialer's own. At initiation the call is
        // not in the earlier list yet, so the pause comes with a later report, such as progress.
        if (isPowerDialerRunning() && listed && listed->type() == ExtendedCallTypes::outgoing)
            m_c.powerDialer->setPause();
        m_c.sounds->setRingtoneVolume();
        switch (report.event) {
        case SipCallEvent::initiation:
            // Started before the answer, so that the dialer's cut-off can count the time spent
            // unanswered.
            m_c.clock->start();
            m_host.raise(OutgoingCallVoIPEvent { id, number });
            return;
        case SipCallEvent::progress:
            // 180 means the far end is ringing, so the tone is played locally. Other codes, apart
            // from 183, leave the sounds as they are.
            if (report.cause.statusCode == 180)
                m_c.sounds->play(QStringLiteral("ringing.mp3"), true);
            else if (report.cause.statusCode == 183)
                m_c.sounds->stop(); // the far end sends its own early media
            return;
        case SipCallEvent::connecting:
            m_host.raise(ConnectingCallVoIPEvent { id, number });
            return;
        case SipCallEvent::confirmed:
            if (m_c.sounds->beepsEnabled())
                m_c.sounds->playBeep(QStringLiteral("beep-start.wav"));
            else
                m_c.sounds->stop();
            // Restarts the clock: the tick count returns to 0 and the cut-off is read again from
            // the settings.
            m_c.clock->start();
            m_host.raise(ProgressCallVoIPEvent { id, number });
            return;
        case SipCallEvent::ended:
        case SipCallEvent::failed: {
            const int code = report.cause.statusCode;
            // A busy answer from the far end gets its own event and raises no end of call here. A
            // 486 from this side falls through to the ordinary end below.
            if (code == 486 && report.cause.originator == SipOriginator::remote) {
                m_host.raise(BusyCallControlVoipEvent { id, before.extendedType });
                return;
            }
            // For a spy call, 404 and 603 mean that the connection was refused or not found, so
            // the agent sees an error and no end beep is played.
            if (before.extendedType == ExtendedCallTypes::deepLinkSpy && (code == 404 || code == 603)) {
                m_host.present(VoIPError::connectToSpyError);
                m_host.raise(EndCallVoIPEvent { id, number, false });
                return;
            }
            // Stopped first, so that the ringing tone ends and the stop does not come right after
            // the beep.
            m_c.sounds->stop();
            if (m_c.sounds->beepsEnabled())
                m_c.sounds->playBeep(QStringLiteral("beep-end.wav"));
            m_host.raise(EndCallVoIPEvent { id, number, false });
            return;
        }
        default:
            return;
        }
    } catch (...) {
        log.e(owner, QStringLiteral("_outgoingCall: id:%1, number:%2").arg(id, number),
            LogError::withStack(std::current_exception()));
    }
}

} // namespace qv
