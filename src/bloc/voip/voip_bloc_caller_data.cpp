// Caller data: what the call headers, the service, the contact book and the CRM tell about
// the other party, kept per number and written into the listed calls.

#include "bloc/voip/call_identity.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/inside_info_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "services/helpers/check_helper.h"

namespace qv {

using namespace voip_internal;

namespace {

/// Colleagues (extensions of at most five characters, SIP logins) are named from the
/// contact book; every other number is asked of the CRM.
bool isColleagueNumber(const QString &number)
{
    // The length test runs first, so a five-character "10423" is a colleague at once, while
    // "104233" is one only if it is a SIP login. An empty number also passes and so never reaches
    // the CRM.
    return number.size() <= 5 || checkNumberIsSip(number);
}

} // namespace

// Stores the service's data under the number first, whether or not a call is listed, so that a
// call reported later can read it from the repository. Only then is the listed call with that
// number updated.
void VoIPBloc::onSetClientDataFromTelephony(SetClientDataFromTelephonyEvent event, Out out)
{
    log.d(this,
        QStringLiteral("_setClientDataFromTelephonyEvent: number: %1, clientId: %2, from: %3, to: %4")
            .arg(event.number, event.clientId, event.from, event.to));
    const TelephonyData stored = m_c.telephonyData->getTelephonyData(event.number);
    // With no stored name the number itself becomes the name. Readers of this store therefore have
    // to treat a name equal to the number as no name, as the lookup below does.
    const QString name = stored.name().isEmpty() ? event.number : stored.name();
    m_c.telephonyData->setTelephonyData(event.number,
        stored.copyWith(name, { .clientId = event.clientId, .from = event.from, .to = event.to }));

    VoIPState next = state();
    const std::optional<ExtendedCall> call = next.getCallByNumber(event.number);
    if (!call)
        return;
    // Empty fields are left out of the changes, so the call keeps the values it already has.
    ExtendedCall::Changes changes;
    if (!event.clientId.isEmpty())
        changes.clientId = valueOf<QString>(event.clientId);
    if (!event.from.isEmpty())
        changes.from = event.from;
    if (!event.to.isEmpty())
        changes.to = event.to;
    const ExtendedCall copy = call->copyWith(changes);
    next.calls = next.calls.with(copy);
    // The active call is a separate copy of the record. It has to be replaced together with the
    // list entry, or the two would show different data for one call.
    if (next.activeCall && next.activeCall->callId() == copy.callId())
        next.activeCall = copy;
    out(next);
}

// Looks up the other party and queues the result as further events instead of emitting it here.
// The call id only tells whether the call is still listed; the queued events find their call by
// number.
QCoro::Task<> VoIPBloc::onGetCrmDataByNumber(GetCrmDataByNumberVoIPEvent event, Out out)
{
    log.d(this, QStringLiteral("_getCrmDataByNumberVoIPEvent"));
    const QString number = event.number;
    try {
        if (isColleagueNumber(number)) {
            // Storing the data again names a colleague from the contact book.
            m_c.telephonyData->setTelephonyData(number, m_c.telephonyData->getTelephonyData(number));
            const QString name = m_c.telephonyData->getTelephonyData(number).name();
            // A name that is empty or just repeats the number tells the agent nothing, so the call
            // stays unnamed and can be looked up again once the contact book has loaded.
            if (!name.isEmpty() && name != number && state().calls.contains(event.callId)) {
                log.d(this, QStringLiteral("_getCrmDataByNumberVoIPEvent: resolved employee name: ") + name);
                add(SetClientNameToCallVoIPEvent { number, name });
            }
            co_return;
        }
        if (!m_c.insideInfo)
            co_return;
        const CRMCallData data = co_await m_c.insideInfo->getCallerDataFromCRM(number);
        // The request may take long enough for the controller to finish or the call to end, so
        // both are checked again before anything is queued.
        if (out.isDone())
            co_return;
        if (!state().calls.contains(event.callId)) {
            log.d(this,
                QStringLiteral("_getCrmDataByNumberVoIPEvent id:%1 doesn't exist in calls")
                    .arg(event.callId));
            co_return;
        }
        // The links are queued only along with a name; an answer without one leaves the call as it
        // was.
        if (const std::optional<QString> clientName = data.getClientName()) {
            add(SetCrmDataToCallVoIPEvent { number, data });
            add(SetClientNameToCallVoIPEvent { number, withoutControlCharacters(*clientName) });
        }
        // Without a name the device's address book would be asked; the desktop has none.
    } catch (...) {
        log.e(this, QStringLiteral("_getCrmDataByNumberVoIPEvent: number:") + number,
            LogError::withStack(std::current_exception()));
    }
}

void VoIPBloc::onSetCrmDataToCall(SetCrmDataToCallVoIPEvent event, Out out)
{
    const CRMCallData &data = event.crmCallData;
    log.d(this,
        QStringLiteral("_setCrmDataToCallVoIPEvent: number: %1, contactId: %2, firstName: %3, lastName: %4, "
                       "contact: %5, deal: %6, lead: %7, crmDataIsPresent: %8")
            .arg(event.number, data.id() ? QString::number(*data.id()) : QStringLiteral("null"),
                data.firstName(), data.lastName(), data.contactLink(), data.dealLink(), data.leadLink(),
                data.crmDataIsPresent() ? QStringLiteral("true") : QStringLiteral("false")));
    VoIPState next = state();
    const std::optional<ExtendedCall> call = next.getCallByNumber(event.number);
    if (!call)
        return;
    // A call that already has CRM data takes over only the three links from the new answer. The
    // first answer is stored whole.
    const CRMCallData merged = call->crmCallData()
        ? call->crmCallData()->copyWith(data.contactLink(), data.dealLink(), data.leadLink())
        : data;
    next.calls = next.calls.with(call->copyWith({ .crmCallData = valueOf<CRMCallData>(merged) }));
    out(next);
}

void VoIPBloc::onSetClientNameToCall(SetClientNameToCallVoIPEvent event, Out out)
{
    log.d(this,
        QStringLiteral("_setClientNameToCallVoIPEvent: number: %1, clientName: %2")
            .arg(event.number, event.clientName));
    VoIPState next = state();
    const std::optional<ExtendedCall> call = next.getCallByNumber(event.number);
    if (!call)
        return;
    const ExtendedCall copy = call->copyWith({ .clientName = valueOf<QString>(event.clientName) });
    next.calls = next.calls.with(copy);
    if (next.activeCall && next.activeCall->callId() == copy.callId())
        next.activeCall = copy;
    out(next);
}

// Retries the lookup for calls that came in before the contact book was there. Calls with a name
// are skipped, and so are outside numbers, whose names come from the CRM and not from the book.
void VoIPBloc::onContactBookLoaded(ContactBookLoadedVoIPEvent, Out)
{
    log.d(this,
        QStringLiteral(
            "_contactBookLoadedVoIPEvent: resolving pending SIP/extension calls without client name"));
    for (const ExtendedCall &call : state().calls) {
        if (call.clientName() || !isColleagueNumber(call.number()))
            continue;
        log.d(this,
            QStringLiteral("_contactBookLoadedVoIPEvent: triggering lookup for call id:%1 number:%2")
                .arg(call.callId(), call.number()));
        add(GetCrmDataByNumberVoIPEvent { call.callId(), call.number() });
    }
}

} // namespace qv
