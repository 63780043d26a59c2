// The user agent's call reports: each is turned into events; nothing here changes the state.

#include "bloc/voip/call_identity.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/user_repository.h"
#include "services/helpers/str_helper.h"
#include "services/helpers/timer_source.h"

namespace qv {

using namespace voip_internal;

namespace {

// Translates the user agent's call reports into events, sounds and power dialer pauses.
// callStateChanged takes a snapshot of the state, finds the call's id and number in it, deals with
// what is common to both directions and passes the rest to the incoming or outgoing handler. Both
// handlers work on that snapshot, not on the result of events added meanwhile. Initiation has to
// come first for a call, since it registers the SipCall and creates the record. m_ringing holds
// the incoming calls that still ring and governs when the ringtone stops.
QString stateText(SipCallEvent event)
{
    return toLogString(event);
}

} // namespace

void VoIPBloc::callStateChanged(SipCall *call, const SipCallReport &report)
{
    if (!call)
        return;
    if (isClosed()) {
        log.w(this, QStringLiteral("callStateChanged: ignore sipua event due to bloc is closed"));
        return;
    }
    // Decisions are taken on the state as it was before this report's own events.
    const VoIPState before = state();
    log.d(this,
        QStringLiteral("callStateChanged: calls:%1 state:%2")
            .arg(before.calls.size())
            .arg(stateText(report.event)));
    // This id is the call's key in the state and can differ from the SIP Call-ID that
    // call->callId() returns. Keep the two apart: most events below carry this one.
    const QString id = callIdOf(*call, before.calls);
    const QString number = callNumberOf(*call, id, before.calls);

    switch (report.event) {
    case SipCallEvent::initiation: {
        // Keyed by the SIP Call-ID, unlike the calls in the state.
        m_sipCalls.insert(call->callId(), call);
        // An incoming REFER is only logged here. Control characters are stripped so that a header
        // value cannot break up the log line.
        connect(call, &SipCall::referReceived, this, [this, id](const SipIncomingRefer &refer) {
            log.i(this,
                QStringLiteral("referReceived: id:%1 target:%2 referredBy:%3 status:%4")
                    .arg(id, withoutControlCharacters(refer.target),
                        withoutControlCharacters(refer.referredBy))
                    .arg(refer.statusCode));
        });
        // An outgoing call has no type of its own at this point and takes the one published by the
        // handler that dialled it.
        const ExtendedCallTypes type = call->direction() == SipCallDirection::incoming
            ? ExtendedCallTypes::incoming
            : before.extendedType;
        const ExtendedCall created
            = ExtendedCall::create(call->callId(), id, type, number, m_env.timers->nowMs());
        // The new list goes into the event while `before` stays as it was, so the incoming handler
        // below counts the calls without this one.
        add(UpdateCallsEvent { before.calls.with(created), id });
        break;
    }
    // Leaves the switch instead of returning, because the outgoing handler still has to choose the
    // ringing sound from the status code. The mute and hold cases return, having nothing that
    // depends on direction.
    case SipCallEvent::progress:
        add(ConnectingCallVoIPEvent { id, number });
        break;
    case SipCallEvent::muted:
        add(MuteCallVoipEvent { id, number });
        return;
    case SipCallEvent::unmuted:
        add(UnmuteCallVoipEvent { id, number });
        return;
    case SipCallEvent::hold:
    case SipCallEvent::unhold:
        // Hold and unhold add the same event, which carries no flag to tell them apart, and it is
        // the SIP Call-ID that is passed here.
        add(CallHoldChangedVoIPEvent { call->callId() });
        return;
    default:
        break;
    }

    switch (call->direction()) {
    case SipCallDirection::incoming:
        log.d(this,
            QStringLiteral("callStateChanged: incoming direction: %1, callState: %2")
                .arg(toLogString(call->direction()), stateText(report.event)));
        incomingCallReport(before, call, report, id, number);
        break;
    case SipCallDirection::outgoing:
        log.d(this,
            QStringLiteral("callStateChanged: outgoing direction: %1, callState: %2")
                .arg(toLogString(call->direction()), stateText(report.event)));
        outgoingCallReport(before, call, report, id, number);
        break;
    }
}

void VoIPBloc::incomingCallReport(const VoIPState &before, SipCall *call, const SipCallReport &report,
    const QString &id, const QString &number)
{
    try {
        switch (report.event) {
        case SipCallEvent::initiation: {
            // Runs before the decline checks, so the client data is also set for a call that is
            // then declined.
            setClientDataFromCallHeaders(call, number);
            const std::optional<User> stored = m_c.users ? m_c.users->getUser() : std::nullopt;
            // A mismatch is only logged. The decision below relies on the status in the state.
            if (stored && !(stored->appStatus() == before.user.appStatus())) {
                log.w(this,
                    QStringLiteral(
                        "_incomingCall: AppStatus is out of sync: user status: %1, state status: %2")
                        .arg(stored->appStatus().name(), before.user.appStatus().name()));
            }
            bool decline = false;
            if (!before.user.appStatus().isOnline()) {
                log.d(this,
                    QStringLiteral("DeclineCallControlVoIPEvent: offline user (status: %1)")
                        .arg(before.user.appStatus().name()));
                decline = true;
            } else if (before.calls.size() > callLimit) {
                log.d(this,
                    QStringLiteral("DeclineCallControlVoIPEvent: count off calls more than %1")
                        .arg(callLimit));
                decline = true;
            } else if (isDeclineCall(before)) {
                log.d(this,
                    QStringLiteral("DeclineCallControlVoIPEvent:settings decline inbound is true or power "
                                   "dialer is a priority"));
                decline = true;
            }
            // Returns before the power dialer is paused and before the id enters m_ringing, so a
            // declined call makes no sound and interrupts nothing.
            if (decline) {
                add(DeclineCallControlVoIPEvent { id, false });
                return;
            }
            log.d(this,
                QStringLiteral("_incomingCall: callId: %1, declineId: %2")
                    .arg(id, before.awaitedIOSDeclineCallId.value_or(QStringLiteral("null"))));
            if (isPowerDialerRunning())
                m_env.powerDialer->setPause();
            setRingtoneVolume();
            // The id must be in the set for the ended and failed cases to know that this call has
            // a ringtone to stop.
            m_ringing.insert(id);
            playSound(currentSettings().notificationsAndSoundsSettings().ringtoneFileName(), true);
            startTicker();
            add(IncomingCallVoIPEvent { id, number });
            return;
        }
        // Example: A and B ring. When A fails, the set still holds B and the ringtone goes on;
        // when B fails, the set is empty and it stops. A call answered earlier is no longer in the
        // set, so its end stops nothing.
        case SipCallEvent::ended:
        case SipCallEvent::failed: {
            // Only the ringtone of this call is stopped, and only when no other call still
            // rings: the ringtone of another call and the sounds of an outgoing call play on.
            if (m_ringing.remove(id) && m_ringing.isEmpty())
                stopSoundLater();
            // True only when a call other than the active one fails, such as a second caller
            // giving up during a conversation.
            const bool keepActive = report.event == SipCallEvent::failed && before.activeCall
                && before.activeCall->callId() != id;
            add(EndCallVoIPEvent { id, number, keepActive });
            return;
        }
        case SipCallEvent::confirmed:
            // Answering one call silences the ringtone for all of them. Calls that still ring
            // leave the set too, so their later end does not touch the sounds of the conversation.
            m_ringing.clear();
            stopSound();
            add(ProgressCallVoIPEvent { id, number });
            return;
        default:
            return;
        }
    } catch (...) {
        log.e(this, QStringLiteral("_incomingCall: id:%1, number:%2").arg(id, number),
            LogError::withStack(std::current_exception()));
    }
}

void VoIPBloc::setClientDataFromCallHeaders(SipCall *call, const QString &number)
{
    // Has its own catch so that a bad header costs only the client data. Otherwise the exception
    // would reach incomingCallReport and skip the decline checks and the ringing.
    try {
        const QString clientId
            = withoutControlCharacters(call->initialHeader("X-G-Clientid").value_or(QString())).trimmed();
        // A missing Diversion header becomes an empty string, and a header without a phone number
        // leaves `to` empty.
        const QString diversion = call->initialHeader("Diversion").value_or(QString());
        const QString to = StrHelper::getPhoneNumberFromDiversion(diversion).value_or(QString());
        add(SetClientDataFromTelephonyEvent { number, clientId, QString(), to });
    } catch (...) {
        log.e(this, QStringLiteral("_setClientDataFromCallHeaders"),
            LogError::withStack(std::current_exception()));
    }
}

bool VoIPBloc::isPowerDialerRunning() const
{
    // Without a power dialer the answer is false, so callers may use the pointer without a check
    // of their own once this returns true.
    return m_env.powerDialer && m_env.powerDialer->isPowerDialerStarted();
}

bool VoIPBloc::isDeclineCall(const VoIPState &before)
{
    const auto &active = before.activeCall;
    log.d(this, QStringLiteral("_isDeclineCall: id:") + (active ? active->callId() : QStringLiteral("null")));
    try {
        const Settings settings = currentSettings();
        const bool declineInbound = settings.voIPSettings().declineInbound();
        const bool priority = settings.powerDialerSettings().isPriority();
        // Busy means a conversation in progress, or a call that the agent's side is still setting
        // up. An active incoming call that is not yet answered does not count, so a second caller
        // can still ring.
        const bool lineBusy = active
            && (active->extendedStatus() == ExtendedCallStatuses::progress
                || (active->isSettingUp()
                    && (active->type() == ExtendedCallTypes::outgoing
                        || active->type() == ExtendedCallTypes::powerDialer
                        || active->type() == ExtendedCallTypes::deepLinkSpy)));
        // The combined case has to come first: if priority alone were tested before it, a busy
        // line would no longer decline the call.
        if (declineInbound && priority) {
            log.d(this, QStringLiteral("_isDeclineCall: declineInboundVoip && declineInboundPowerDialer"));
            return isPowerDialerRunning() || lineBusy;
        }
        if (priority) {
            log.d(this, QStringLiteral("_isDeclineCall: declineInboundPowerDialer"));
            return isPowerDialerRunning();
        }
        if (declineInbound) {
            log.d(this, QStringLiteral("_isDeclineCall: declineInboundVoip"));
            return lineBusy;
        }
        return false;
    } catch (...) {
        log.e(this, QStringLiteral("_isDeclineCall: id:") + (active ? active->callId() : QString()),
            LogError::withStack(std::current_exception()));
        // If the settings cannot be read, the call is let through rather than declined.
        return false;
    }
}

void VoIPBloc::outgoingCallReport(const VoIPState &before, SipCall *call, const SipCallReport &report,
    const QString &id, const QString &number)
{
    Q_UNUSED(call)
    log.d(this,
        QStringLiteral("_outgoingCall: id:%1 number:%2 state:%3").arg(id, number, stateText(report.event)));
    try {
        const ExtendedCall *listed = before.calls.find(id);
        // Only an ordinary outgoing call pauses the power dialer, not its own calls or a listen-in
        // call. The record is looked up in the snapshot, which does not yet hold a new call at
        // initiation, so the pause comes with a later report.
        if (isPowerDialerRunning() && listed && listed->type() == ExtendedCallTypes::outgoing)
            m_env.powerDialer->setPause();
        setRingtoneVolume();
        switch (report.event) {
        case SipCallEvent::initiation:
            startTicker();
            add(OutgoingCallVoIPEvent { id, number });
            return;
        case SipCallEvent::progress:
            // 180 means the far end is ringing, so the tone is played locally. Codes other than
            // 180 and 183 leave the sound as it is.
            if (report.cause.statusCode == 180)
                playSound(QStringLiteral("ringing.mp3"), true);
            else if (report.cause.statusCode == 183)
                stopSound(); // the far end sends its own early media
            return;
        case SipCallEvent::connecting:
            add(ConnectingCallVoIPEvent { id, number });
            return;
        case SipCallEvent::confirmed:
            if (currentSettings().notificationsAndSoundsSettings().isCallSoundNotificationEnabled())
                playBeep(QStringLiteral("beep-start.wav"));
            else
                stopSound();
            startTicker();
            add(ProgressCallVoIPEvent { id, number });
            return;
        case SipCallEvent::ended:
        case SipCallEvent::failed: {
            const int code = report.cause.statusCode;
            // Only a 486 sent by the far end counts as busy. It adds the busy event in place of
            // EndCallVoIPEvent and returns before the sound is stopped here. A 486 from this side
            // goes on to the normal ending.
            if (code == 486 && report.cause.originator == SipOriginator::remote) {
                add(BusyCallControlVoipEvent { id, before.extendedType });
                return;
            }
            // Tests the last type published in the state, not the type in the call's own record. A
            // listen-in call that ends with another code takes the normal ending without an error.
            if (before.extendedType == ExtendedCallTypes::deepLinkSpy && (code == 404 || code == 603)) {
                presentError(VoIPError::connectToSpyError);
                add(EndCallVoIPEvent { id, number, false });
                return;
            }
            // Stops the ringing before the end beep starts; in the reverse order the stop could
            // cut off the beep.
            stopSound();
            if (currentSettings().notificationsAndSoundsSettings().isCallSoundNotificationEnabled())
                playBeep(QStringLiteral("beep-end.wav"));
            add(EndCallVoIPEvent { id, number, false });
            return;
        }
        default:
            return;
        }
    } catch (...) {
        log.e(this, QStringLiteral("_outgoingCall: id:%1, number:%2").arg(id, number),
            LogError::withStack(std::current_exception()));
    }
}

} // namespace qv
