#pragma once

#include "bloc/voip/voip_events.h"
#include "bloc/voip/voip_unit_host.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <variant>

class QObject;

namespace qv {

class InsideInfoRepository;
class TelephonyDataStoreRepository;

/**
 * @brief The telephony controller's caller data: what the call headers, the service, the
 * contact book and the CRM tell about the other party, kept per number in the caller-data
 * store and written into the listed calls.
 *
 * Its slice of the telephony state is the caller fields of the listed calls (client id,
 * from, to, name, CRM data). The setters read the state they are given and return the next
 * one, or none when no listed call has the number. A lookup reads the state again when its
 * answer comes and hands what it found back to the controller as events (Host::raise), so
 * that every change of the state goes through the controller's queue.
 */
class VoIPCallerData
{
public:
    /// What a lookup hands back to the controller.
    using Request = std::variant<SetCrmDataToCallVoIPEvent, SetClientNameToCallVoIPEvent,
        voip_internal::GetCrmDataByNumberVoIPEvent>;

    using Host = VoIPUnitHost<Request>;

    /// `store` is required; without `crm` outside numbers stay unnamed.
    VoIPCallerData(TelephonyDataStoreRepository *store, InsideInfoRepository *crm, Host host);

    /// Colleagues (extensions of at most five characters, SIP logins) are named from the
    /// contact book; every other number is asked of the CRM.
    static bool isColleagueNumber(const QString &number);

    /// Stores what the call headers tell and writes it into the call of that number.
    std::optional<VoIPState> setClientDataFromTelephony(
        const VoIPState &state, const SetClientDataFromTelephonyEvent &event);
    /// Names the call of `event.number`: a colleague from the caller data, anyone else from
    /// the CRM. `isDone` tells, once the CRM has answered, that the controller has gone.
    QCoro::Task<> lookUp(voip_internal::GetCrmDataByNumberVoIPEvent event, std::function<bool()> isDone);
    /// Merges the CRM's links into the call of that number.
    std::optional<VoIPState> setCrmDataToCall(const VoIPState &state, const SetCrmDataToCallVoIPEvent &event);
    /// Names the call of that number (and the active call when it is that one).
    std::optional<VoIPState> setClientNameToCall(
        const VoIPState &state, const SetClientNameToCallVoIPEvent &event);
    /// The contact book has loaded: every unnamed colleague's call is looked up again.
    void contactBookLoaded(const VoIPState &state);

private:
    TelephonyDataStoreRepository *m_store;
    InsideInfoRepository *m_crm;
    Host m_host;
};

} // namespace qv
