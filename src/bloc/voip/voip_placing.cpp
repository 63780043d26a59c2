/*
 * Turns requests to dial, listen in and transfer into work for the user agent, and reports back to
 * the controller through the host. Handlers that change the state emit an edited copy of it and
 * raise events for the rest, so dialling a client ends in the event that dials a number. Transfers
 * go on after their handler has returned: the signals of the REFER's subscription and, for an
 * attended one, a timer finish them. Callbacks that use the unit therefore check `m_alive` first,
 * then whether the host is closed.
 */
#include "bloc/voip/voip_placing.h"

#include "app/app_logs.h"
#include "bloc/voip/call_identity.h"
#include "bloc/voip/voip_live_calls.h"
#include "repositories/sip_ua_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "services/helpers/check_helper.h"
#include "services/helpers/timer_source.h"
#include "services/helpers/transformer_helper.h"

#include <QRegularExpression>

#include <stdexcept>

namespace qv {

using namespace voip_internal;

VoIPPlacing::VoIPPlacing(Collaborators collaborators, Host host)
    : m_c(std::move(collaborators))
    , m_host(std::move(host))
{
    // The handlers use these without checking them again, so a missing one has to fail here.
    if (!m_c.sipUa || !m_c.telephonyData || !m_c.liveCalls || !m_c.timers || !m_c.dialerCallEnded
        || !m_host.isComplete())
        throw std::invalid_argument(
            "VoIPPlacing: the user agent, the caller data, the timers and the controller are required");
}

VoIPPlacing::~VoIPPlacing() = default;

VoIPError VoIPPlacing::transferFailure(int statusCode, bool referTaken)
{
    // Without a 202 the code answers the REFER itself: 403 gives the refused error, while 408 (a
    // timeout, not a refusal) and codes below 400, such as 0, give the general one.
    if (!referTaken)
        return statusCode >= 400 && statusCode != 408 ? VoIPError::transferRefusedError
                                                      : VoIPError::transferError;
    // From here the code belongs to the attempt at the target, so the same 403 now means declined
    // and 408 no answer.
    switch (statusCode) {
    case 486:
    case 600:
        return VoIPError::transferBusyError;
    case 403:
    case 603:
        return VoIPError::transferDeclinedError;
    case 404:
    case 410:
    case 484:
    case 604:
        return VoIPError::transferNotFoundError;
    case 0: // no final answer before our own limit
    case 408:
    case 480:
    case 487:
        return VoIPError::transferNoAnswerError;
    default:
        return VoIPError::transferError;
    }
}

void VoIPPlacing::reportTransferFailure(SipReferSubscription *subscription, const QString &context)
{
    // A REFER the far end took (202) and an attempt that then failed are told apart: the
    // first is the customer's phone refusing, the second the target not taking the call.
    auto referTaken = std::make_shared<bool>(false);
    // Both lambdas share ownership of the flag, since the signals can arrive after this function
    // has returned.
    QObject::connect(subscription, &SipReferSubscription::requestAccepted, m_host.owner,
        [referTaken] { *referTaken = true; });
    const std::weak_ptr<int> alive = m_alive;
    QObject::connect(subscription, &SipReferSubscription::failed, m_host.owner,
        [this, alive, referTaken, context](int statusCode) {
            // The connection is tied to the host's owner, not to this unit, so it can outlast the
            // unit. `alive` is a captured copy and is tested first, because reading `m_host`
            // already needs a living `this`.
            if (alive.expired() || m_host.isClosed())
                return;
            const VoIPError error = transferFailure(statusCode, *referTaken);
            log.w(m_host.owner,
                QStringLiteral("%1: refer failed (%2, %3), the call stays")
                    .arg(context)
                    .arg(statusCode)
                    .arg(enumName(error)));
            m_host.present(error);
        });
}

void VoIPPlacing::callTheNumber(CallTheNumberVoipEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_callTheNumberVoipEvent ") + enumName(event.callType));
    if (!event.clientId.isEmpty())
        m_host.raise(SetClientDataFromTelephonyEvent { event.number, event.clientId, QString(), QString() });
    m_host.raise(CloseCallViewVoIPEvent { false });
    m_host.raise(EndSpyCallEvent {});
    // The type is emitted before the line is checked, so the state carries it even when nothing is
    // dialled.
    VoIPState next = m_host.state();
    next.extendedType = event.callType;
    out(next);
    // Without a line the INVITE cannot leave: the agent is told why instead of seeing a
    // generic failure (or none at all).
    if (next.kamailioTransportStatus != KamailioTransportStatus::connected) {
        log.w(m_host.owner, QStringLiteral("_callTheNumberVoipEvent: the line is not connected"));
        m_host.present(VoIPError::lineNotReadyError);
        return;
    }
    try {
        m_c.sipUa->callTo(event.number, m_c.sipUa->getTurnConfig());
    } catch (const std::runtime_error &error) {
        // A user agent that is not started is recognised by the text of the exception and shown as
        // a line that is not ready; other errors go to the host with the exception itself.
        if (qstrcmp(error.what(), SIPUARepository::notStartedMessage) == 0) {
            log.w(m_host.owner, QStringLiteral("_callTheNumberVoipEvent: the user agent is not started"));
            m_host.present(VoIPError::lineNotReadyError);
        } else {
            m_host.reportFailure(QStringLiteral("_callTheNumberVoipEvent"), std::current_exception());
        }
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_callTheNumberVoipEvent"), std::current_exception());
    }
}

void VoIPPlacing::callClient(CallClientVoipEvent event, Out)
{
    log.d(m_host.owner, QStringLiteral("_callClientVoipEvent ") + enumName(event.callType));
    // The event's own number wins; the client's main phone serves only when that is missing or
    // empty.
    QString number = event.number.value_or(QString());
    if (number.isEmpty()) {
        if (const auto phone = event.client.getMainPhone())
            number = phone->value();
    }
    if (number.isEmpty()) {
        log.w(m_host.owner, QStringLiteral("_callClientVoipEvent: client has no phone number"));
        return;
    }
    // Cleaning comes before the store below, so that the caller data is kept under the same text
    // that is then dialled.
    if (!checkNumberIsSip(number))
        number = TransformerHelper::clearedPhoneNumber(number);
    const TelephonyData stored = m_c.telephonyData->getTelephonyData(number);
    m_c.telephonyData->setTelephonyData(number,
        stored.copyWith(event.client.fullName(),
            { .contactId = event.client.id(), .organizations = event.client.organizations().getNames() }));
    m_host.raise(CallTheNumberVoipEvent {
        number, event.client.googleClientId().value_or(QString()), ExtendedCallTypes::outgoing });
}

void VoIPPlacing::spyCallTheNumber(SpyCallTheNumberVoipEvent event, Out out)
{
    log.d(m_host.owner, QStringLiteral("_spyCallTheNumberVoipEvent ") + enumName(event.callType));
    // One digit anywhere is enough: "12a" passes, "abc" and an empty id do not.
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    if (!digit.match(event.spyId).hasMatch()) {
        m_host.present(VoIPError::connectToSpyError);
        return;
    }
    // Checked before the state is edited, so a refused request leaves the client of the running
    // listen-in call in place.
    if (m_host.state().getSpyCall()) {
        m_host.present(VoIPError::spyCallExistError);
        return;
    }
    VoIPState next = m_host.state();
    next.extendedType = ExtendedCallTypes::deepLinkSpy;
    next.spyClientId = event.clientId;
    next.spyClientNumber = event.number;
    out(next);
    m_host.raise(CloseCallViewVoIPEvent { false });
    try {
        m_c.sipUa->callToSpy(event.spyId);
    } catch (...) {
        log.e(m_host.owner, QStringLiteral("_spyCallTheNumberVoipEvent"),
            LogError::withStack(std::current_exception()));
        m_host.present(VoIPError::connectToSpyError);
    }
}

void VoIPPlacing::endSpyCall(EndSpyCallEvent, Out)
{
    log.d(m_host.owner, QStringLiteral("_endSpyCallEvent"));
    // Without a listen-in call nothing is raised, so `callTheNumber` can ask for this end each
    // time without a check of its own.
    if (const auto spy = m_host.state().getSpyCall())
        m_host.raise(EndCallControlVoIPEvent { spy->callId(), false });
}

void VoIPPlacing::blindTransfer(BlindTransferVoipEvent event, Out)
{
    log.d(m_host.owner, QStringLiteral("_blindTransferVoipEvent: ") + event.number);
    const std::optional<ExtendedCall> active = m_host.state().activeCall;
    if (!active) {
        log.d(m_host.owner, QStringLiteral("_blindTransferVoipEvent: no active call"));
        return;
    }
    SipReferSubscription *subscription = nullptr;
    try {
        // A missing live call, a refused REFER and an exception all leave the subscription null
        // and share the error path below.
        SipCall *sipCall = m_c.liveCalls->of(*active);
        subscription = sipCall ? sipCall->refer(event.number) : nullptr;
    } catch (...) {
        log.e(m_host.owner, QStringLiteral("_blindTransferVoipEvent"),
            LogError::withStack(std::current_exception()));
    }
    if (!subscription) {
        log.w(m_host.owner, QStringLiteral("_blindTransferVoipEvent: the call allows no REFER now"));
        m_host.present(VoIPError::transferError);
        return;
    }
    // The agent's leg ends only once the target has taken the call: ending it at once would
    // drop the customer whenever the REFER is refused or the target does not answer.
    const std::weak_ptr<int> alive = m_alive;
    // Only the id is captured: the record may change or go before the target answers, so it is
    // looked up again then.
    const QString id = active->callId();
    QObject::connect(subscription, &SipReferSubscription::accepted, m_host.owner, [this, alive, id] {
        if (alive.expired() || m_host.isClosed())
            return;
        log.d(m_host.owner, QStringLiteral("_blindTransferVoipEvent: refer accepted"));
        // Read before the end is raised, as the record may leave the state after that. It is empty
        // when the call has already gone, and the dialer is told in either case.
        const std::optional<ExtendedCall> call = m_host.state().calls.value(id);
        m_host.raise(EndCallControlVoIPEvent { id, false });
        m_c.dialerCallEnded(call, SipSessionState::ended);
    });
    reportTransferFailure(subscription, QStringLiteral("_blindTransferVoipEvent"));
}

void VoIPPlacing::attendedTransfer(AttendedTransferTheNumberVoipEvent event, Out)
{
    log.d(m_host.owner, QStringLiteral("_attendedTransferVoipEvent"));
    try {
        const VoIPState current = m_host.state();
        const std::optional<ExtendedCall> other = current.calls.value(event.callId);
        const std::optional<ExtendedCall> active = current.activeCall;
        SipCall *otherSip = other ? m_c.liveCalls->of(*other) : nullptr;
        SipCall *activeSip = active ? m_c.liveCalls->of(*active) : nullptr;
        // The throw brings a missing record and a record without a live call to the same failure
        // report at the end.
        if (!otherSip || !activeSip)
            throw std::runtime_error("an attended transfer needs the active call and the other call");
        const bool otherOut = otherSip->direction() == SipCallDirection::outgoing;
        const bool activeOut = activeSip->direction() == SipCallDirection::outgoing;
        SipCall *referOn = nullptr;
        SipCall *replaced = nullptr;
        // With one call in each direction, the REFER goes out on the incoming call and the
        // outgoing one is replaced. For example, a customer who rang in is active and a colleague
        // was dialled: `otherOut` is true and `activeOut` false, so the customer's call carries
        // the REFER. With two outgoing calls the one that is not active carries it; with two
        // incoming calls the active one does.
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
        // The Call-ID and the two tags together identify one dialog, so all three must come from
        // the replaced call, as must the target: only the party at its other end holds that
        // dialog.
        const SipReplaces replaces { replaced->callId(), replaced->localTag(), replaced->remoteTag() };
        const QString target = replaced->remoteUser();
        // The user part comes from the far end, and a line break in it would split the header.
        const QByteArray referredBy
            = ("<sip:" + withoutControlCharacters(referOn->remoteUser()) + "@" + m_c.sipDomain + ">")
                  .toUtf8();
        SipReferSubscription *subscription
            = referOn->refer(target, replaces, { { QByteArrayLiteral("Referred-By"), referredBy } });
        if (!subscription) {
            log.w(m_host.owner, QStringLiteral("_attendedTransferVoipEvent: the call allows no REFER now"));
            return;
        }
        const std::weak_ptr<int> alive = m_alive;
        // Once the far end has taken the transfer the agent leaves the leg that carried the
        // REFER: by then a target that speaks Replaces has ended the replaced dialog itself
        // (it took the replacing call), which made the REFER's leg the active call. Only that
        // leg ends at once, so a call the agent turned to meanwhile stays, and the replaced
        // dialog is not ended twice. A target without Replaces took the customer as a new
        // call and keeps ours: that dialog is ended once its grace is over.
        const QString referLeg = referOn == activeSip ? active->callId() : other->callId();
        const QString replacedLeg = referOn == activeSip ? other->callId() : active->callId();
        QObject::connect(subscription, &SipReferSubscription::accepted, m_host.owner,
            [this, alive, referLeg, replacedLeg] {
                if (alive.expired() || m_host.isClosed())
                    return;
                log.d(m_host.owner, QStringLiteral("_attendedTransferVoipEvent: refer accepted"));
                // Scheduled before the lookup below, which may return early: the replaced leg
                // needs its check even when the REFER's leg has already gone. The handle is stored
                // because dropping it cancels the timer.
                m_replacedLegChecks.push_back(
                    m_c.timers->singleShot(replacedLegGrace, [this, alive, replacedLeg] {
                        if (alive.expired() || m_host.isClosed())
                            return;
                        // A target that replaced the dialog has ended it, so its record is
                        // normally gone by now and nothing is raised.
                        if (const std::optional<ExtendedCall> kept
                            = m_host.state().calls.value(replacedLeg)) {
                            log.w(m_host.owner,
                                QStringLiteral(
                                    "_attendedTransferVoipEvent: the target kept the replaced call %1")
                                    .arg(replacedLeg));
                            m_host.raise(EndCallControlVoIPEvent { kept->callId(), false });
                        }
                    }));
                // Handles of finished checks are swept here, on each accepted transfer, and not in
                // the timer's own callback, where the running check's handle would be destroyed.
                std::erase_if(m_replacedLegChecks, [](const auto &check) { return !check->isActive(); });
                const std::optional<ExtendedCall> leaving = m_host.state().calls.value(referLeg);
                if (!leaving)
                    return;
                m_host.raise(EndCallControlVoIPEvent { leaving->callId(), false });
                m_c.dialerCallEnded(leaving, SipSessionState::ended);
            });
        reportTransferFailure(subscription, QStringLiteral("_attendedTransferVoipEvent"));
    } catch (...) {
        m_host.reportFailure(QStringLiteral("_attendedTransferVoipEvent"), std::current_exception());
    }
}

void VoIPPlacing::setActiveCallNumberAfterTransfer(SetActiveCallNumberAfterTransferEvent event, Out out)
{
    log.d(m_host.owner,
        QStringLiteral("_setActiveCallNumberAfterTransferEvent: number: %1, to: %2, clientId: %3")
            .arg(event.number, event.to, event.clientId.value_or(QStringLiteral("null"))));
    const VoIPState current = m_host.state();
    // Only the active call is renumbered: with 100 active, an event for 200 changes nothing.
    if (!current.activeCall || current.activeCall->number() != event.number)
        return;
    const QString id = current.activeCall->callId();
    VoIPState next = current;
    if (const ExtendedCall *call = next.calls.find(id)) {
        // The name and CRM data are given as explicit empty values, because a field left out of
        // `copyWith` keeps its old one and the new number would appear under the former party's
        // name.
        next.calls = next.calls.with(call->copyWith({ .number = event.to,
            .clientName = valueOf<QString>(std::nullopt),
            .crmCallData = valueOf<CRMCallData>(std::nullopt) }));
        out(next);
    }
    // Both requests use the new number and follow the clearing above, so that it cannot wipe what
    // they bring.
    m_host.raise(SetClientDataFromTelephonyEvent {
        event.to, event.clientId.value_or(QString()), event.externalFrom, QString() });
    m_host.raise(GetCrmDataByNumberVoIPEvent { id, event.to });
}

} // namespace qv
