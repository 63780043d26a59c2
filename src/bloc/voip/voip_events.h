#pragma once

// The events of the telephony controller, in the order their handlers are registered.
// Events other controllers and views send are in qv; those the controller raises for itself
// (from the user agent's reports, its timers and its own handlers) are in qv::voip_internal.

#include "bloc/voip/call_list.h"
#include "bloc/voip/voip_state.h"
#include "models/crm/crm_call_data.h"
#include "models/mini_crm/client.h"
#include "models/user.h"

#include <QString>

#include <optional>

namespace qv {

namespace voip_internal {

/// 1. A second of the call clock.
struct TickCallVoipEvent
{ };
/// 2. The contact book has been loaded.
struct ContactBookLoadedVoIPEvent
{ };

} // namespace voip_internal

/// 3. Stop the user agent and start a new one from the stored user and settings.
struct ReconnectVoIPEvent
{ };
/// 4. The call page should close itself (true) or stay (false).
struct CloseCallViewVoIPEvent
{
    bool close = false;
};

namespace voip_internal {

/// 5. A call was reported: the list of calls with the new one at the end.
struct UpdateCallsEvent
{
    CallList calls;
    QString newCallId;
};
/// 6. An incoming call is taken: it rings.
struct IncomingCallVoIPEvent
{
    QString callId;
    QString number;
};
/// 7. A provisional answer or a connecting report.
struct ConnectingCallVoIPEvent
{
    QString callId;
    QString number;
};
/// 8. The call was answered.
struct ProgressCallVoIPEvent
{
    QString callId;
    QString number;
};
/// 9. Registered for completeness; never raised.
struct DeclineCallVoIPEvent
{
    QString callId;
    QString number;
};
/// 10. The call ended or failed; `keepActive` leaves the active call as it is.
struct EndCallVoIPEvent
{
    QString callId;
    QString number;
    bool keepActive = false;
};
/// 11. The user agent reported a muted call.
struct MuteCallVoipEvent
{
    QString callId;
    QString number;
};
/// 12. The user agent reported an unmuted call.
struct UnmuteCallVoipEvent
{
    QString callId;
    QString number;
};

} // namespace voip_internal

/// 13. Answer a ringing call (`fromCallPage` only goes to the log).
struct AcceptCallControlVoIPEvent
{
    QString callId;
    bool fromCallPage = false;
};
/// 14. Decline a ringing call; `byAgent` is true when the agent declined it.
struct DeclineCallControlVoIPEvent
{
    QString callId;
    bool byAgent = false;
};
/// 15. End a call.
struct EndCallControlVoIPEvent
{
    QString callId;
    bool skipCallScreen = false;
};
/// 16. Turn the microphone of a call off.
struct MuteCallControlVoipEvent
{
    QString callId;
    bool fromCallScreen = false;
};
/// 17. Turn the microphone of a call on.
struct UnmuteCallControlVoipEvent
{
    QString callId;
    bool fromCallScreen = false;
};
/// 18. Hold a call.
struct HoldCallControlVoipEvent
{
    QString callId;
};
/// 19. Resume a held call.
struct UnholdCallControlVoipEvent
{
    QString callId;
};
/// 20. Make another call the active one.
struct ChangeActiveControlVoipEvent
{
    QString callId;
    bool unHoldActiveCall = false;
};

namespace voip_internal {

/// 21. The far end answered an outgoing call busy (486).
struct BusyCallControlVoipEvent
{
    QString callId;
    ExtendedCallTypes callType = ExtendedCallTypes::outgoing;
};
/// 22-25. Auto-answer events of mobile builds; never raised here.
struct AutoAcceptCallVoIPEvent
{
    QString callId;
};
struct AutoDeclineCallVoIPEvent
{
    QString callId;
};
struct AutoCallVoIPEvent
{
    QString number;
};
struct ClearAutoAcceptCallVoIPEvent
{ };
/// 26. An outgoing call was placed.
struct OutgoingCallVoIPEvent
{
    QString callId;
    QString number;
};

} // namespace voip_internal

/// 27. Call a number.
struct CallTheNumberVoipEvent
{
    QString number;
    QString clientId; ///< the visitor's client id, "" when none
    ExtendedCallTypes callType = ExtendedCallTypes::outgoing;
};
/// 28. Call a mini-CRM client (its main phone unless a number is given).
struct CallClientVoipEvent
{
    Client client;
    ExtendedCallTypes callType = ExtendedCallTypes::outgoing;
    std::optional<QString> number;
};

namespace voip_internal {

/// 29. A listen-in call asked for through a link.
struct SpyCallTheNumberVoipEvent
{
    QString number;
    QString spyId;
    ExtendedCallTypes callType = ExtendedCallTypes::deepLinkSpy;
    std::optional<QString> clientId;
};

} // namespace voip_internal

/// 30. Transfer the active call to a number.
struct BlindTransferVoipEvent
{
    QString number;
};
/// 31. Join the active call with another call (attended transfer).
struct AttendedTransferTheNumberVoipEvent
{
    QString callId;
};

namespace voip_internal {

/// 32-35. Reports of the transport and the registration.
struct TransportDisconnectedEvent
{ };
struct TransportConnectedEvent
{ };
struct TransportConnectingEvent
{ };
struct TransportRegistrationStatusChangedEvent
{
    KamailioRegistrationStatus status = KamailioRegistrationStatus::failed;
};

} // namespace voip_internal

/// 36. What the service or the call headers tell about a number.
struct SetClientDataFromTelephonyEvent
{
    QString number;
    QString clientId;
    QString from;
    QString to;
};

namespace voip_internal {

/// 37. Look up the name of the other party of a call.
struct GetCrmDataByNumberVoIPEvent
{
    QString callId;
    QString number;
};

} // namespace voip_internal

/// 38. CRM data for the call with that number.
struct SetCrmDataToCallVoIPEvent
{
    QString number;
    CRMCallData crmCallData;
};
/// 39. A name for the call with that number.
struct SetClientNameToCallVoIPEvent
{
    QString number;
    QString clientName;
};

namespace voip_internal {

/// 40. The forwarding scheme the server sent for a call (SIP MESSAGE).
struct SetForwardingSchemeToCallVoIPEvent
{
    QString callId;
    QString forwardingScheme;
};

} // namespace voip_internal

/// 41. The service transferred the active call to another number.
struct SetActiveCallNumberAfterTransferEvent
{
    QString number;
    QString to;
    QString externalFrom;
    std::optional<QString> clientId;
};
/// 42. One DTMF key ("0"-"9", "*", "#") on the active call.
struct SendDTMFVoipEvent
{
    QString key;
};
/// 43. End every call.
struct EndAllCallsVoIPEvent
{ };
/// 44. End the listen-in call, when one is listed.
struct EndSpyCallEvent
{ };
/// 45. The call bars should open the call page (true), or have opened it (false).
struct AutoRouteToCallViewEvent
{
    bool open = false;
};

namespace voip_internal {

/// 46-47. Mobile builds only; never raised here.
struct SetAwaitedIOSDeclineCallIdEvent
{
    QString callId;
};
struct SetAwaitedNumberEvent
{
    QString number;
};

} // namespace voip_internal

/// 48. The signed-in user changed (status, do-not-disturb, wrap-up).
struct UpdateUserVoIPEvent
{
    User user;
};

namespace voip_internal {

/// The user agent reported a call held or resumed (by either side): the record's hold
/// flags follow the call.
struct CallHoldChangedVoIPEvent
{
    QString sipCallId;
};

} // namespace voip_internal

} // namespace qv
