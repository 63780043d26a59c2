// Placing calls, listen-in calls and transfers.

#include "bloc/voip/call_identity.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/telephony_data_store_repository.h"
#include "services/helpers/check_helper.h"
#include "services/helpers/transformer_helper.h"

#include <QRegularExpression>

namespace qv {

using namespace voip_internal;

// Turns requests to dial, listen in or transfer into user agent calls and follow-up events.
// Calling a client first settles on a number, then adds the same event as a plain number, so both
// are dialled by onCallTheNumber. The dialling handlers publish extendedType before they start a
// call, because the report of a new outgoing call takes its type from the state. Transfers send a
// REFER and finish later, when the subscription signals accepted or failed.
void VoIPBloc::onCallTheNumber(CallTheNumberVoipEvent event, Out out)
{
    log.d(this, QStringLiteral("_callTheNumberVoipEvent ") + enumName(event.callType));
    if (!event.clientId.isEmpty())
        add(SetClientDataFromTelephonyEvent { event.number, event.clientId, QString(), QString() });
    add(CloseCallViewVoIPEvent { false });
    add(EndSpyCallEvent {});
    VoIPState next = state();
    // Must be published before callTo: callStateChanged gives a new outgoing call the type it
    // finds in the state.
    next.extendedType = event.callType;
    out(next);
    // Without a line the INVITE cannot leave: the agent is told why instead of seeing a
    // generic failure (or none at all).
    if (next.kamailioTransportStatus != KamailioTransportStatus::connected) {
        log.w(this, QStringLiteral("_callTheNumberVoipEvent: the line is not connected"));
        presentError(VoIPError::lineNotReadyError);
        return;
    }
    try {
        m_c.sipUa->callTo(event.number, m_c.sipUa->getTurnConfig());
    } catch (const std::runtime_error &error) {
        // The "not started" case is known only by its message text, so whatever throws it must use
        // this constant. qstrcmp compares the characters, not the pointers. Other errors go to
        // reportFailure.
        if (qstrcmp(error.what(), SIPUARepository::notStartedMessage) == 0) {
            log.w(this, QStringLiteral("_callTheNumberVoipEvent: the user agent is not started"));
            presentError(VoIPError::lineNotReadyError);
        } else {
            reportFailure(QStringLiteral("_callTheNumberVoipEvent"), std::current_exception());
        }
    } catch (...) {
        reportFailure(QStringLiteral("_callTheNumberVoipEvent"), std::current_exception());
    }
}

void VoIPBloc::onCallClient(CallClientVoipEvent event, Out)
{
    log.d(this, QStringLiteral("_callClientVoipEvent ") + enumName(event.callType));
    // A number in the event wins over the client's main phone. A missing number and an empty one
    // are treated alike, and both lead to the main phone.
    QString number = event.number.value_or(QString());
    if (number.isEmpty()) {
        if (const auto phone = event.client.getMainPhone())
            number = phone->value();
    }
    if (number.isEmpty()) {
        log.w(this, QStringLiteral("_callClientVoipEvent: client has no phone number"));
        return;
    }
    // A SIP number stays as it is, any other is cleaned. This comes before the store is read, so
    // that the stored record and the dialled call use the same string.
    if (!checkNumberIsSip(number))
        number = TransformerHelper::clearedPhoneNumber(number);
    // The stored record is read first and copied with the client's name, contact id and
    // organisations, rather than replaced by a new one.
    const TelephonyData stored = m_c.telephonyData->getTelephonyData(number);
    m_c.telephonyData->setTelephonyData(number,
        stored.copyWith(event.client.fullName(),
            { .contactId = event.client.id(), .organizations = event.client.organizations().getNames() }));
    // A client without a google client id gives an empty string here, and onCallTheNumber then
    // adds no client data event.
    add(CallTheNumberVoipEvent {
        number, event.client.googleClientId().value_or(QString()), ExtendedCallTypes::outgoing });
}

void VoIPBloc::onSpyCallTheNumber(SpyCallTheNumberVoipEvent event, Out out)
{
    log.d(this, QStringLiteral("_spyCallTheNumberVoipEvent ") + enumName(event.callType));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    // The pattern is not anchored, so one digit anywhere is enough: "a12" passes, while "abc" and
    // an empty id are refused before anything changes.
    if (!digit.match(event.spyId).hasMatch()) {
        presentError(VoIPError::connectToSpyError);
        return;
    }
    // One listen-in call at a time. The check stands before the state is written, so a refused
    // request leaves the spy client of the running call untouched.
    if (state().getSpyCall()) {
        presentError(VoIPError::spyCallExistError);
        return;
    }
    VoIPState next = state();
    // Published before callToSpy for two readers: the new call takes this type, and
    // outgoingCallReport uses it to show a 404 or 603 as a failed listen-in.
    next.extendedType = ExtendedCallTypes::deepLinkSpy;
    next.spyClientId = event.clientId;
    next.spyClientNumber = event.number;
    out(next);
    add(CloseCallViewVoIPEvent { false });
    try {
        m_c.sipUa->callToSpy(event.spyId);
    } catch (...) {
        log.e(this, QStringLiteral("_spyCallTheNumberVoipEvent"),
            LogError::withStack(std::current_exception()));
        presentError(VoIPError::connectToSpyError);
    }
}

void VoIPBloc::onEndSpyCall(EndSpyCallEvent, Out)
{
    log.d(this, QStringLiteral("_endSpyCallEvent"));
    // Having no listen-in call is the normal case, since onCallTheNumber adds this event for each
    // number it dials.
    if (const auto spy = state().getSpyCall())
        add(EndCallControlVoIPEvent { spy->callId(), false });
}

void VoIPBloc::onBlindTransfer(BlindTransferVoipEvent event, Out)
{
    log.d(this, QStringLiteral("_blindTransferVoipEvent: ") + event.number);
    const std::optional<ExtendedCall> active = state().activeCall;
    if (!active) {
        log.d(this, QStringLiteral("_blindTransferVoipEvent: no active call"));
        return;
    }
    // Stays null when the call has no SipCall, when refer returns null and when something throws,
    // so one check below shows the same error for all three.
    SipReferSubscription *subscription = nullptr;
    try {
        SipCall *sipCall = sipCallOf(*active);
        subscription = sipCall ? sipCall->refer(event.number) : nullptr;
    } catch (...) {
        log.e(this, QStringLiteral("_blindTransferVoipEvent"), LogError::withStack(std::current_exception()));
    }
    if (!subscription) {
        log.w(this, QStringLiteral("_blindTransferVoipEvent: the call allows no REFER now"));
        presentError(VoIPError::transferError);
        return;
    }
    // The agent's leg ends only once the target has taken the call: ending it at once would
    // drop the customer whenever the REFER is refused or the target does not answer.
    QPointer<VoIPBloc> self(this);
    // The id is captured rather than read again later, because another call may be active by the
    // time the target answers.
    const QString id = active->callId();
    connect(subscription, &SipReferSubscription::accepted, this, [self, id] {
        if (!self || self->isClosed())
            return;
        log.d(self.data(), QStringLiteral("_blindTransferVoipEvent: refer accepted"));
        // The record is looked up before the end event is added, so that powerDialerCallEnded gets
        // the call as it was while still listed. It is empty if the call has already gone.
        const std::optional<ExtendedCall> call = self->state().calls.value(id);
        self->add(EndCallControlVoIPEvent { id, false });
        self->powerDialerCallEnded(call, SipSessionState::ended);
    });
    connect(subscription, &SipReferSubscription::failed, this, [self, id](int statusCode) {
        if (!self || self->isClosed())
            return;
        log.w(self.data(),
            QStringLiteral("_blindTransferVoipEvent: refer failed (%1), the call %2 stays")
                .arg(statusCode)
                .arg(id));
        self->presentError(VoIPError::transferError);
    });
}

void VoIPBloc::onAttendedTransfer(AttendedTransferTheNumberVoipEvent event, Out)
{
    log.d(this, QStringLiteral("_attendedTransferVoipEvent"));
    try {
        const VoIPState current = state();
        const std::optional<ExtendedCall> other = current.calls.value(event.callId);
        const std::optional<ExtendedCall> active = current.activeCall;
        SipCall *otherSip = other ? sipCallOf(*other) : nullptr;
        SipCall *activeSip = active ? sipCallOf(*active) : nullptr;
        // Both legs need a live SipCall. The exception is caught at the end of this method and
        // handed to reportFailure, before any REFER is sent.
        if (!otherSip || !activeSip)
            throw std::runtime_error("an attended transfer needs the active call and the other call");
        const bool otherOut = otherSip->direction() == SipCallDirection::outgoing;
        const bool activeOut = activeSip->direction() == SipCallDirection::outgoing;
        SipCall *referOn = nullptr;
        SipCall *replaced = nullptr;
        // With one leg in each direction, the REFER goes out on the incoming leg and the outgoing
        // one is replaced. Example: the active call came in and the other was dialled, so otherOut
        // is true, referOn is activeSip and replaced is otherSip. Two outgoing legs send it on the
        // other call, two incoming legs on the active one.
        if (otherOut != activeOut) {
            referOn = otherOut ? activeSip : otherSip;
            replaced = otherOut ? otherSip : activeSip;
        } else if (otherOut) {
            referOn = otherSip;
            replaced = activeSip;
        } else {
            referOn = activeSip;
            replaced = otherSip;
        }
        // The Call-ID and the two tags together name one dialog. The party on the REFER's leg
        // calls the remote user of that dialog, and its new call takes the dialog's place.
        const SipReplaces replaces { replaced->callId(), replaced->localTag(), replaced->remoteTag() };
        const QString target = replaced->remoteUser();
        // Control characters are removed because a line break in the user part would end the
        // header early.
        const QByteArray referredBy
            = ("<sip:" + withoutControlCharacters(referOn->remoteUser()) + "@" + m_env.sipDomain + ">")
                  .toUtf8();
        SipReferSubscription *subscription
            = referOn->refer(target, replaces, { { QByteArrayLiteral("Referred-By"), referredBy } });
        if (!subscription) {
            log.w(this, QStringLiteral("_attendedTransferVoipEvent: the call allows no REFER now"));
            return;
        }
        QPointer<VoIPBloc> self(this);
        // Once the far end has taken the transfer the agent leaves the leg that carried the
        // REFER: by then the target has ended the replaced dialog itself (it took the replacing
        // call), which made the REFER's leg the active call. Only that leg ends here, so a
        // call the agent turned to meanwhile stays, and the replaced dialog is not ended twice.
        const QString referLeg = referOn == activeSip ? active->callId() : other->callId();
        connect(subscription, &SipReferSubscription::accepted, this, [self, referLeg] {
            if (!self || self->isClosed())
                return;
            log.d(self.data(), QStringLiteral("_attendedTransferVoipEvent: refer accepted"));
            const std::optional<ExtendedCall> leaving = self->state().calls.value(referLeg);
            // Unlike the blind transfer, nothing is added when the leg has already left the state.
            if (!leaving)
                return;
            self->add(EndCallControlVoIPEvent { leaving->callId(), false });
            self->powerDialerCallEnded(leaving, SipSessionState::ended);
        });
        // A refusal only shows the error. Neither leg is ended here, so the agent can go on with
        // both.
        connect(subscription, &SipReferSubscription::failed, this, [self](int statusCode) {
            if (!self || self->isClosed())
                return;
            log.w(
                self.data(), QStringLiteral("_attendedTransferVoipEvent: refer failed (%1)").arg(statusCode));
            self->presentError(VoIPError::transferError);
        });
    } catch (...) {
        reportFailure(QStringLiteral("_attendedTransferVoipEvent"), std::current_exception());
    }
}

void VoIPBloc::onSetActiveCallNumberAfterTransfer(SetActiveCallNumberAfterTransferEvent event, Out out)
{
    log.d(this,
        QStringLiteral("_setActiveCallNumberAfterTransferEvent: number: %1, to: %2, clientId: %3")
            .arg(event.number, event.to, event.clientId.value_or(QStringLiteral("null"))));
    const VoIPState current = state();
    // Acts only while the active call still shows the old number. If the agent has moved to
    // another call, nothing is changed or looked up.
    if (!current.activeCall || current.activeCall->number() != event.number)
        return;
    const QString id = current.activeCall->callId();
    VoIPState next = current;
    if (const ExtendedCall *call = next.calls.find(id)) {
        // The name and CRM data belong to the previous party, so they are cleared explicitly along
        // with the change of number. The two events below then ask for the data of the new one.
        next.calls = next.calls.with(call->copyWith({ .number = event.to,
            .clientName = valueOf<QString>(std::nullopt),
            .crmCallData = valueOf<CRMCallData>(std::nullopt) }));
        out(next);
    }
    add(SetClientDataFromTelephonyEvent {
        event.to, event.clientId.value_or(QString()), event.externalFrom, QString() });
    add(GetCrmDataByNumberVoIPEvent { id, event.to });
}

} // namespace qv
