#pragma once

#include "bloc/voip/call_list.h"
#include "bloc/voip/voip_call.h"
#include "models/enum_names.h"
#include "models/user.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/**
 * @brief The state of the telephony controller: the SIP line's transport and registration,
 * every listed call, the active call and the flags the call views follow.
 *
 * An immutable value compared by all its fields. `calls` holds every call the user agent
 * reported that has not ended, in report order; `callingCalls` those being set up. QML
 * reads the calls as VoIPCall values with their running time at `activeCallsSessionTime`.
 */
struct VoIPState
{
    Q_GADGET
    QML_VALUE_TYPE(voipState)
    Q_PROPERTY(qv::VoIPState::KamailioTransportStatus transportStatus MEMBER kamailioTransportStatus CONSTANT)
    Q_PROPERTY(qv::VoIPState::KamailioRegistrationStatus registrationStatus MEMBER kamailioRegistrationStatus
            CONSTANT)
    Q_PROPERTY(QList<qv::VoIPCall> calls READ callItems CONSTANT)
    Q_PROPERTY(QList<qv::VoIPCall> callingCalls READ callingCallItems CONSTANT)
    Q_PROPERTY(int callsCount READ callsCount CONSTANT)
    Q_PROPERTY(qv::VoIPCall activeCall READ activeCallItem CONSTANT)
    Q_PROPERTY(bool hasActiveCall READ hasActiveCall CONSTANT)
    Q_PROPERTY(QString previousActiveCallId MEMBER previousActiveCallId CONSTANT)
    /// Milliseconds since the epoch of the last clock tick or call end.
    Q_PROPERTY(double activeCallsSessionTime READ sessionTime CONSTANT)
    Q_PROPERTY(bool isAutoRouteToCallView MEMBER isAutoRouteToCallView CONSTANT)
    Q_PROPERTY(bool isCloseCallView MEMBER isCloseCallView CONSTANT)
    Q_PROPERTY(qv::VoIPCall::Type extendedType READ extendedTypeItem CONSTANT)
    Q_PROPERTY(QString spyClientId READ spyClientIdText CONSTANT)
    Q_PROPERTY(QString spyClientNumber READ spyClientNumberText CONSTANT)
    Q_PROPERTY(QString lastEndedConversationCallId READ lastEndedText CONSTANT)
    /// The calls without those talking (progress and not on hold).
    Q_PROPERTY(QList<qv::VoIPCall> waitingCalls READ waitingCallItems CONSTANT)
    /// The held calls without the active call.
    Q_PROPERTY(QList<qv::VoIPCall> waitingCallsWithoutActive READ waitingCallsWithoutActiveItems CONSTANT)
    Q_PROPERTY(qv::VoIPCall spyCall READ spyCallItem CONSTANT)
    Q_PROPERTY(qv::VoIPCall progressCall READ progressCallItem CONSTANT)
    /// Five or more calls are listed: the views offer no new call.
    Q_PROPERTY(bool disableOutgoingCall READ disableOutgoingCall CONSTANT)
    /// The signed-in agent's status is online (incoming calls ring only then).
    Q_PROPERTY(bool isOnline READ isOnline CONSTANT)

public:
    // QML reads capitalised enumeration keys only (VoIPState.Connected): each key has a
    // capitalised twin of the same value.

    enum class KamailioTransportStatus {
        connecting,
        connected,
        disconnected,
        Connecting = connecting,
        Connected = connected,
        Disconnected = disconnected
    };
    Q_ENUM(KamailioTransportStatus)
    enum class KamailioRegistrationStatus { registered, failed, Registered = registered, Failed = failed };
    Q_ENUM(KamailioRegistrationStatus)
    /// What a presentation error tells the agent.
    enum class VoIPError {
        connectToSpyError, ///< a listen-in call could not be set up
        spyCallExistError, ///< a listen-in was asked for while one is listed
        callActionError, ///< a call action failed (the call is gone, or the line is down)
        lineNotReadyError, ///< a call was asked for while the line is down or not started
        transferError, ///< a transfer was refused or failed; the call stays with the agent
        transferBusyError, ///< the transfer's target was busy (the call stays)
        transferNoAnswerError, ///< the transfer's target did not answer in time (the call stays)
        transferDeclinedError, ///< the transfer's target declined (the call stays)
        transferNotFoundError, ///< nobody has the transfer's target number (the call stays)
        transferRefusedError, ///< the other party's phone refused the REFER itself (the call stays)
        noKeyTonesError, ///< the call agreed no telephone-events: typed digits reach nobody
        ConnectToSpyError = connectToSpyError,
        SpyCallExistError = spyCallExistError,
        CallActionError = callActionError,
        LineNotReadyError = lineNotReadyError,
        TransferError = transferError,
        TransferBusyError = transferBusyError,
        TransferNoAnswerError = transferNoAnswerError,
        TransferDeclinedError = transferDeclinedError,
        TransferNotFoundError = transferNotFoundError,
        TransferRefusedError = transferRefusedError,
        NoKeyTonesError = noKeyTonesError
    };
    Q_ENUM(VoIPError)

    KamailioTransportStatus kamailioTransportStatus = KamailioTransportStatus::connecting;
    KamailioRegistrationStatus kamailioRegistrationStatus = KamailioRegistrationStatus::failed;
    CallList callingCalls;
    CallList calls;
    User user;
    bool isAutoRouteToCallView = false;
    std::optional<ExtendedCall> activeCall;
    QString previousActiveCallId;
    qint64 activeCallsSessionTime = 0;
    ExtendedCallTypes extendedType = ExtendedCallTypes::outgoing;
    bool isCloseCallView = false;
    std::optional<QString> awaitedCallId; ///< mobile builds only; always none here
    std::optional<QString> spyClientId;
    std::optional<QString> spyClientNumber;
    std::optional<QString> awaitedIOSDeclineCallId; ///< mobile builds only
    std::optional<QString> awaitedIOSDirection; ///< mobile builds only
    std::optional<QString> awaitedNumber; ///< mobile builds only
    std::optional<QString> lastEndedConversationCallId;

    bool operator==(const VoIPState &other) const;

    // Queries (the state is unchanged; the call order is kept).
    CallList getWaitingCalls() const;
    CallList getWaitingCallsWithoutActive() const;
    std::optional<ExtendedCall> getSpyCall() const;
    std::optional<ExtendedCall> getCallByNumber(const QString &number) const
    {
        return calls.byNumber(number);
    }
    std::optional<ExtendedCall> getProgressCall() const;
    bool disableOutgoingCall() const { return calls.size() >= 5; }

    // QML views of the fields.
    QList<VoIPCall> callItems() const { return items(calls); }
    QList<VoIPCall> callingCallItems() const { return items(callingCalls); }
    int callsCount() const { return calls.size(); }
    VoIPCall activeCallItem() const { return item(activeCall); }
    bool hasActiveCall() const { return activeCall.has_value(); }
    double sessionTime() const { return double(activeCallsSessionTime); }
    VoIPCall::Type extendedTypeItem() const { return VoIPCall::toType(extendedType); }
    QString spyClientIdText() const { return spyClientId.value_or(QString()); }
    QString spyClientNumberText() const { return spyClientNumber.value_or(QString()); }
    QString lastEndedText() const { return lastEndedConversationCallId.value_or(QString()); }
    QList<VoIPCall> waitingCallItems() const { return items(getWaitingCalls()); }
    QList<VoIPCall> waitingCallsWithoutActiveItems() const { return items(getWaitingCallsWithoutActive()); }
    VoIPCall spyCallItem() const { return item(getSpyCall()); }
    VoIPCall progressCallItem() const { return item(getProgressCall()); }
    bool isOnline() const { return user.appStatus().isOnline(); }

    /// One line for the log.
    QString toString() const;

private:
    QList<VoIPCall> items(const CallList &list) const;
    VoIPCall item(const std::optional<ExtendedCall> &call) const;
};

/// The enumerations of the telephony state as QML reaches them: `VoIPState.Connected`.
namespace VoIPStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(VoIPState)
QML_NAMESPACE_EXTENDED(qv::VoIPState)
} // namespace VoIPStateEnums

using KamailioTransportStatus = VoIPState::KamailioTransportStatus;
using KamailioRegistrationStatus = VoIPState::KamailioRegistrationStatus;
using VoIPError = VoIPState::VoIPError;

template<> struct EnumNames<KamailioTransportStatus>
{
    static constexpr const char *type = "KamailioTransportStatus";
    static constexpr std::array<const char *, 3> names { "connecting", "connected", "disconnected" };
};

template<> struct EnumNames<KamailioRegistrationStatus>
{
    static constexpr const char *type = "KamailioRegistrationStatus";
    static constexpr std::array<const char *, 2> names { "registered", "failed" };
};

template<> struct EnumNames<VoIPError>
{
    static constexpr const char *type = "VoIPError";
    static constexpr std::array<const char *, 11> names { "connectToSpyError", "spyCallExistError",
        "callActionError", "lineNotReadyError", "transferError", "transferBusyError", "transferNoAnswerError",
        "transferDeclinedError", "transferNotFoundError", "transferRefusedError", "noKeyTonesError" };
};

/// The snack-bar text of a presentation error (translated).
QString voipErrorText(VoIPError error);

} // namespace qv
