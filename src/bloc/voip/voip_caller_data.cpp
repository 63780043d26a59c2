/*
 * Works out who is at the other end of a call and writes it into the listed calls. The three
 * setters change a copy of the given state and return it, or nothing when no listed call has the
 * number. The lookup returns no state: it raises what it found, and those events are what
 * setCrmDataToCall and setClientNameToCall take. The store is keyed by number, so it can hold data
 * for a number that has no listed call.
 */
#include "bloc/voip/voip_caller_data.h"

#include "app/app_logs.h"
#include "bloc/voip/call_identity.h"
#include "repositories/inside_info_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "services/helpers/check_helper.h"

#include <QObject>

#include <stdexcept>

namespace qv {

using namespace voip_internal;

VoIPCallerData::VoIPCallerData(TelephonyDataStoreRepository *store, InsideInfoRepository *crm, Host host)
    : m_store(store)
    , m_crm(crm)
    , m_host(std::move(host))
{
    // `crm` is left out of the test because lookUp simply ends without it.
    if (!m_store || !m_host.isComplete())
        throw std::invalid_argument("VoIPCallerData: the caller-data store and the controller are required");
}

bool VoIPCallerData::isColleagueNumber(const QString &number)
{
    // Only the length counts, not the characters: "10234" is a colleague, "102345" is one only if
    // it passes as a SIP login. An empty number counts as a colleague too.
    return number.size() <= 5 || checkNumberIsSip(number);
}

std::optional<VoIPState> VoIPCallerData::setClientDataFromTelephony(
    const VoIPState &state, const SetClientDataFromTelephonyEvent &event)
{
    log.d(m_host.owner,
        QStringLiteral("_setClientDataFromTelephonyEvent: number: %1, clientId: %2, from: %3, to: %4")
            .arg(event.number, event.clientId, event.from, event.to));
    const TelephonyData stored = m_store->getTelephonyData(event.number);
    // With no stored name the number itself is stored as the name. Readers of the store must
    // therefore treat a name equal to the number as no name.
    const QString name = stored.name().isEmpty() ? event.number : stored.name();
    // Stored before the call is searched for, so the data is kept even when nothing is returned.
    m_store->setTelephonyData(event.number,
        stored.copyWith(name, { .clientId = event.clientId, .from = event.from, .to = event.to }));

    const std::optional<ExtendedCall> call = state.getCallByNumber(event.number);
    if (!call)
        return std::nullopt;
    ExtendedCall::Changes changes;
    // Empty fields are not put into the changes, so a header without a client id does not wipe the
    // one the call has.
    if (!event.clientId.isEmpty())
        changes.clientId = valueOf<QString>(event.clientId);
    if (!event.from.isEmpty())
        changes.from = event.from;
    if (!event.to.isEmpty())
        changes.to = event.to;
    const ExtendedCall copy = call->copyWith(changes);
    VoIPState next = state;
    next.calls = next.calls.with(copy);
    // The active call is a separate copy, so it would keep the old data if only the list were
    // changed.
    if (next.activeCall && next.activeCall->callId() == copy.callId())
        next.activeCall = copy;
    return next;
}

// The parameters are taken by value because the coroutine still needs them after its wait.
QCoro::Task<> VoIPCallerData::lookUp(GetCrmDataByNumberVoIPEvent event, std::function<bool()> isDone)
{
    log.d(m_host.owner, QStringLiteral("_getCrmDataByNumberVoIPEvent"));
    const QString number = event.number;
    try {
        if (isColleagueNumber(number)) {
            // Storing the data again names a colleague from the contact book.
            m_store->setTelephonyData(number, m_store->getTelephonyData(number));
            const QString name = m_store->getTelephonyData(number).name();
            // A name equal to the number is only the fallback from setClientDataFromTelephony and
            // must not be shown as a found name.
            if (!name.isEmpty() && name != number && m_host.state().calls.contains(event.callId)) {
                log.d(m_host.owner,
                    QStringLiteral("_getCrmDataByNumberVoIPEvent: resolved employee name: ") + name);
                m_host.raise(SetClientNameToCallVoIPEvent { number, name });
            }
            co_return;
        }
        if (!m_crm)
            co_return;
        const CRMCallData data = co_await m_crm->getCallerDataFromCRM(number);
        // Tested before anything else after the wait, since even the log line below uses the host.
        if (isDone())
            co_return;
        if (!m_host.state().calls.contains(event.callId)) {
            log.d(m_host.owner,
                QStringLiteral("_getCrmDataByNumberVoIPEvent id:%1 doesn't exist in calls")
                    .arg(event.callId));
            co_return;
        }
        if (const std::optional<QString> clientName = data.getClientName()) {
            // The order matters: setCrmDataToCall leaves the active call alone, and
            // setClientNameToCall then copies the listed call, CRM data included, into it.
            m_host.raise(SetCrmDataToCallVoIPEvent { number, data });
            m_host.raise(SetClientNameToCallVoIPEvent { number, withoutControlCharacters(*clientName) });
        }
        // Without a name the device's address book would be asked; the desktop has none.
    } catch (...) {
        log.e(m_host.owner, QStringLiteral("_getCrmDataByNumberVoIPEvent: number:") + number,
            LogError::withStack(std::current_exception()));
    }
}

std::optional<VoIPState> VoIPCallerData::setCrmDataToCall(
    const VoIPState &state, const SetCrmDataToCallVoIPEvent &event)
{
    const CRMCallData &data = event.crmCallData;
    log.d(m_host.owner,
        QStringLiteral("_setCrmDataToCallVoIPEvent: number: %1, contactId: %2, firstName: %3, lastName: %4, "
                       "contact: %5, deal: %6, lead: %7, crmDataIsPresent: %8")
            .arg(event.number, data.id() ? QString::number(*data.id()) : QStringLiteral("null"),
                data.firstName(), data.lastName(), data.contactLink(), data.dealLink(), data.leadLink(),
                data.crmDataIsPresent() ? QStringLiteral("true") : QStringLiteral("false")));
    const std::optional<ExtendedCall> call = state.getCallByNumber(event.number);
    if (!call)
        return std::nullopt;
    // A call that already has CRM data takes over just the three links; the first answer is taken
    // whole.
    const CRMCallData merged = call->crmCallData()
        ? call->crmCallData()->copyWith(data.contactLink(), data.dealLink(), data.leadLink())
        : data;
    VoIPState next = state;
    next.calls = next.calls.with(call->copyWith({ .crmCallData = valueOf<CRMCallData>(merged) }));
    return next;
}

std::optional<VoIPState> VoIPCallerData::setClientNameToCall(
    const VoIPState &state, const SetClientNameToCallVoIPEvent &event)
{
    log.d(m_host.owner,
        QStringLiteral("_setClientNameToCallVoIPEvent: number: %1, clientName: %2")
            .arg(event.number, event.clientName));
    const std::optional<ExtendedCall> call = state.getCallByNumber(event.number);
    if (!call)
        return std::nullopt;
    const ExtendedCall copy = call->copyWith({ .clientName = valueOf<QString>(event.clientName) });
    VoIPState next = state;
    next.calls = next.calls.with(copy);
    if (next.activeCall && next.activeCall->callId() == copy.callId())
        next.activeCall = copy;
    return next;
}

void VoIPCallerData::contactBookLoaded(const VoIPState &state)
{
    log.d(m_host.owner,
        QStringLiteral(
            "_contactBookLoadedVoIPEvent: resolving pending SIP/extension calls without client name"));
    for (const ExtendedCall &call : state.calls) {
        // Outside numbers are skipped because the contact book does not name them.
        if (call.clientName() || !isColleagueNumber(call.number()))
            continue;
        log.d(m_host.owner,
            QStringLiteral("_contactBookLoadedVoIPEvent: triggering lookup for call id:%1 number:%2")
                .arg(call.callId(), call.number()));
        m_host.raise(GetCrmDataByNumberVoIPEvent { call.callId(), call.number() });
    }
}

} // namespace qv
