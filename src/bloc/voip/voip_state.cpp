/*
 * Gives the telephony state its comparison, its call queries, its conversion to QML values, its
 * log line and the texts of its errors. The queries walk `calls` from the front and return new
 * lists or copies, leaving the state as it was. The header's QML getters pass those results
 * through `items` or `item`, which stamp them with the state's one session time.
 */
#include "bloc/voip/voip_state.h"

#include <QCoreApplication>

namespace qv {

// The fields are listed by hand, so a field added to the struct must be added here too, or two
// states differing only in it compare equal. A clock tick alone makes states unequal, through
// `activeCallsSessionTime`.
bool VoIPState::operator==(const VoIPState &o) const
{
    return kamailioTransportStatus == o.kamailioTransportStatus
        && kamailioRegistrationStatus == o.kamailioRegistrationStatus && callingCalls == o.callingCalls
        && calls == o.calls && user == o.user && isAutoRouteToCallView == o.isAutoRouteToCallView
        && activeCall == o.activeCall && previousActiveCallId == o.previousActiveCallId
        && activeCallsSessionTime == o.activeCallsSessionTime && extendedType == o.extendedType
        && isCloseCallView == o.isCloseCallView && awaitedCallId == o.awaitedCallId
        && spyClientId == o.spyClientId && spyClientNumber == o.spyClientNumber
        && awaitedIOSDeclineCallId == o.awaitedIOSDeclineCallId
        && awaitedIOSDirection == o.awaitedIOSDirection && awaitedNumber == o.awaitedNumber
        && lastEndedConversationCallId == o.lastEndedConversationCallId;
}

CallList VoIPState::getWaitingCalls() const
{
    CallList waiting;
    for (const ExtendedCall &call : calls) {
        // Of a talking call, a held one and one not yet in progress, the last two are kept: being
        // on hold is not required.
        if (!(call.extendedStatus() == ExtendedCallStatuses::progress && !call.isOnHold()))
            waiting = waiting.with(call);
    }
    return waiting;
}

CallList VoIPState::getWaitingCallsWithoutActive() const
{
    CallList held;
    for (const ExtendedCall &call : calls) {
        // The active call is a separate copy, so it is matched by call id. With no active call,
        // every held call is kept.
        if (call.isOnHold() && !(activeCall && activeCall->callId() == call.callId()))
            held = held.with(call);
    }
    return held;
}

std::optional<ExtendedCall> VoIPState::getSpyCall() const
{
    for (const ExtendedCall &call : calls) {
        if (call.type() == ExtendedCallTypes::deepLinkSpy)
            return call;
    }
    return std::nullopt;
}

std::optional<ExtendedCall> VoIPState::getProgressCall() const
{
    for (const ExtendedCall &call : calls) {
        // Hold is not checked here, so a held call in progress can be returned, although
        // `getWaitingCalls` counts it as waiting.
        if (call.extendedStatus() == ExtendedCallStatuses::progress)
            return call;
    }
    return std::nullopt;
}

QList<VoIPCall> VoIPState::items(const CallList &list) const
{
    QList<VoIPCall> result;
    result.reserve(list.size());
    for (const ExtendedCall &call : list)
        result << VoIPCall(call, activeCallsSessionTime);
    return result;
}

VoIPCall VoIPState::item(const std::optional<ExtendedCall> &call) const
{
    // An absent call becomes a default `VoIPCall`, so QML always receives a value; `hasActiveCall`
    // tells the two cases apart for the active call.
    return call ? VoIPCall(*call, activeCallsSessionTime) : VoIPCall();
}

QString VoIPState::toString() const
{
    // One `arg` call fills all six places in a single pass, so a percent sign inside a call id is
    // not taken for a placeholder.
    return QStringLiteral("VoIPState(transport: %1, registration: %2, calls: [%3], callingCalls: [%4], "
                          "activeCall: %5, extendedType: %6)")
        .arg(enumName(kamailioTransportStatus), enumName(kamailioRegistrationStatus),
            calls.ids().join(QStringLiteral(", ")), callingCalls.ids().join(QStringLiteral(", ")),
            activeCall ? activeCall->toString() : QStringLiteral("none"), enumName(extendedType));
}

QString voipErrorText(VoIPError error)
{
    // Without a default branch, the compiler can warn when a new error has no text. The
    // capitalised twins share these values and need no cases.
    switch (error) {
    case VoIPError::connectToSpyError:
        return QCoreApplication::translate("qv", "Failed to connect to the dialog, please try again");
    case VoIPError::spyCallExistError:
        return QCoreApplication::translate("qv", "Finish the call before starting to listen to a new one");
    case VoIPError::callActionError:
        return QCoreApplication::translate("qv", "The call action could not be completed");
    case VoIPError::lineNotReadyError:
        return QCoreApplication::translate(
            "qv", "The phone line is not connected yet, the call was not placed");
    case VoIPError::transferError:
        return QCoreApplication::translate("qv", "The transfer failed, the call stays with you");
    case VoIPError::transferBusyError:
        return QCoreApplication::translate("qv", "The transfer target is busy, the call stays with you");
    case VoIPError::transferNoAnswerError:
        return QCoreApplication::translate(
            "qv", "The transfer target did not answer, the call stays with you");
    case VoIPError::transferDeclinedError:
        return QCoreApplication::translate(
            "qv", "The transfer target declined the call, the call stays with you");
    case VoIPError::transferNotFoundError:
        return QCoreApplication::translate(
            "qv", "The transfer target does not exist, the call stays with you");
    case VoIPError::transferRefusedError:
        return QCoreApplication::translate(
            "qv", "The other party's phone refused the transfer, the call stays with you");
    case VoIPError::noKeyTonesError:
        return QCoreApplication::translate(
            "qv", "This call cannot carry key tones: the other party does not hear the digits you press");
    }
    // Reached only by a value outside the enumeration, which yields an empty text.
    return {};
}

} // namespace qv
