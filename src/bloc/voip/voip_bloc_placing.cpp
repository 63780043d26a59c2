// Placing calls, listen-in calls and transfers.

#include "bloc/voip/call_identity.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/telephony_data_store_repository.h"
#include "services/helpers/check_helper.h"
#include "services/helpers/transformer_helper.h"

#include <QRegularExpression>

namespace qv {

using namespace voip_internal;

void VoIPBloc::onCallTheNumber(CallTheNumberVoipEvent event, Out out)
{
    log.d(this, QStringLiteral("_callTheNumberVoipEvent ") + enumName(event.callType));
    if (!event.clientId.isEmpty())
        add(SetClientDataFromTelephonyEvent { event.number, event.clientId, QString(), QString() });
    add(CloseCallViewVoIPEvent { false });
    add(EndSpyCallEvent {});
    VoIPState next = state();
    next.extendedType = event.callType;
    out(next);
    try {
        m_c.sipUa->callTo(event.number, m_c.sipUa->getTurnConfig());
    } catch (...) {
        reportFailure(QStringLiteral("_callTheNumberVoipEvent"), std::current_exception());
    }
}

void VoIPBloc::onCallClient(CallClientVoipEvent event, Out)
{
    log.d(this, QStringLiteral("_callClientVoipEvent ") + enumName(event.callType));
    QString number = event.number.value_or(QString());
    if (number.isEmpty()) {
        if (const auto phone = event.client.getMainPhone())
            number = phone->value();
    }
    if (number.isEmpty()) {
        log.w(this, QStringLiteral("_callClientVoipEvent: client has no phone number"));
        return;
    }
    if (!checkNumberIsSip(number))
        number = TransformerHelper::clearedPhoneNumber(number);
    const TelephonyData stored = m_c.telephonyData->getTelephonyData(number);
    m_c.telephonyData->setTelephonyData(number,
        stored.copyWith(event.client.fullName(),
            { .contactId = event.client.id(), .organizations = event.client.organizations().getNames() }));
    add(CallTheNumberVoipEvent {
        number, event.client.googleClientId().value_or(QString()), ExtendedCallTypes::outgoing });
}

void VoIPBloc::onSpyCallTheNumber(SpyCallTheNumberVoipEvent event, Out out)
{
    log.d(this, QStringLiteral("_spyCallTheNumberVoipEvent ") + enumName(event.callType));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    if (!digit.match(event.spyId).hasMatch()) {
        presentError(VoIPError::connectToSpyError);
        return;
    }
    if (state().getSpyCall()) {
        presentError(VoIPError::spyCallExistError);
        return;
    }
    VoIPState next = state();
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
    try {
        SipCall *sipCall = sipCallOf(*active);
        if (!sipCall || !sipCall->refer(event.number))
            throw std::runtime_error("the call cannot be transferred now");
    } catch (...) {
        reportFailure(QStringLiteral("_blindTransferVoipEvent"), std::current_exception());
        return;
    }
    // The agent's leg ends at once, whatever becomes of the REFER.
    add(EndCallControlVoIPEvent { active->callId(), false });
    powerDialerCallEnded(active, SipSessionState::ended);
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
        if (!otherSip || !activeSip)
            throw std::runtime_error("an attended transfer needs the active call and the other call");
        const bool otherOut = otherSip->direction() == SipCallDirection::outgoing;
        const bool activeOut = activeSip->direction() == SipCallDirection::outgoing;
        SipCall *referOn = nullptr;
        SipCall *replaced = nullptr;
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
        const SipReplaces replaces { replaced->callId(), replaced->localTag(), replaced->remoteTag() };
        const QString target = replaced->remoteUser();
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
        connect(subscription, &SipReferSubscription::accepted, this, [self] {
            if (!self || self->isClosed())
                return;
            log.d(self.data(), QStringLiteral("_attendedTransferVoipEvent: refer accepted"));
            const std::optional<ExtendedCall> now = self->state().activeCall;
            if (!now)
                return;
            self->add(EndCallControlVoIPEvent { now->callId(), false });
            self->powerDialerCallEnded(now, SipSessionState::ended);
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
    if (!current.activeCall || current.activeCall->number() != event.number)
        return;
    const QString id = current.activeCall->callId();
    VoIPState next = current;
    if (const ExtendedCall *call = next.calls.find(id)) {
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
