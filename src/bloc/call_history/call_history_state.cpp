/*
 * Builds the call history states and turns their raw call records into rows ready to draw. A state
 * keeps the records and a pointer to the telephony data store, and the rows are made anew at each
 * read, so names come from what the store holds at that time. Both kinds of row share one base for
 * names, numbers and ids, and differ in the detail column and the failed mark.
 */
#include "bloc/call_history/call_history_state.h"

#include "repositories/telephony_data_store_repository.h"
#include "services/helpers/str_helper.h"
#include "services/helpers/transformer_helper.h"

namespace qv {

namespace {

/// The name the telephony data store keeps for the other party; none when it only knows the
/// number (its placeholder is the number itself, cleared or as written).
std::optional<QString> storedName(const CallAbstract &call, const TelephonyDataStoreRepository *store)
{
    // Without a store nothing can be looked up, and the caller falls back to the formatted number.
    if (!store)
        return std::nullopt;
    const QString number = call.getCallerNumber();
    const QString name = store->getTelephonyData(number).name();
    if (name.isEmpty() || name == number || name == TransformerHelper::clearedPhoneNumber(number))
        return std::nullopt;
    return name;
}

// Picks the name in a fixed order: the call's client name, then for internal calls the caller
// field, then the stored name, and last the formatted number. A call with no client name and no
// stored name, not internal, therefore shows its number as the name, and showNumber stays false so
// that it is not drawn twice.
CallHistoryRow baseRow(const CallAbstract &call, const TelephonyDataStoreRepository *store, bool internal)
{
    CallHistoryRow row;
    row.callType = call.getCallType();
    row.disposition = call.disposition();
    const std::optional<QString> known = storedName(call, store);
    QString name;
    if (!call.clientName().isEmpty())
        name = call.clientName();
    else if (internal)
        name = call.caller();
    else
        name = known.value_or(call.getFormattedCallerNumber());
    row.name = StrHelper::ellipsis(CallHistoryRow::nameLength, name);
    row.showNumber = !call.clientName().isEmpty() || known.has_value();
    row.number = StrHelper::ellipsis(CallHistoryRow::nameLength, call.getFormattedCallerNumber());
    row.time = call.getCallTime();
    // Dialling and lookups use these uncut values; the texts shortened for display must not be
    // used for them.
    row.dialNumber = call.getCallerNumber();
    row.clearedNumber = call.getClearedPhoneNumber();
    row.clientId = call.clientId();
    row.clientName = call.clientName();
    row.contactId = call.qvrtaContactId() ? double(*call.qvrtaContactId()) : -1.0;
    return row;
}

} // namespace

CallHistoryRow CallHistoryRow::fromMyCall(const MyCall &call, const TelephonyDataStoreRepository *store)
{
    CallHistoryRow row = baseRow(call, store, call.isInternal());
    row.failed = call.isNotSuccessFullCall();
    row.detail = call.getDuration();
    return row;
}

// Passes false for internal, so a missed call is never named after its caller field. The tooltip
// is filled only above the limit: a scheme name of 17 characters leaves it empty, one of 18 puts
// the whole name there.
CallHistoryRow CallHistoryRow::fromMissedCall(
    const MissedCall &call, const TelephonyDataStoreRepository *store)
{
    CallHistoryRow row = baseRow(call, store, false);
    row.detail = StrHelper::ellipsis(schemeLength, call.schemeName());
    row.detailTooltip = call.schemeName().size() > schemeLength ? call.schemeName() : QString();
    return row;
}

CallHistoryState CallHistoryState::loaded(QList<MyCall> myCalls, QList<MissedCall> missedCalls,
    std::optional<User> user, const TelephonyDataStoreRepository *store)
{
    CallHistoryState state;
    state.status = Status::loaded;
    state.myCallsList = std::move(myCalls);
    state.missedCallsList = std::move(missedCalls);
    state.user = std::move(user);
    // The state does not own the store; it must outlive every copy of the state, as myCalls() and
    // missedCalls() read through this pointer.
    state.telephonyData = store;
    return state;
}

CallHistoryState CallHistoryState::failed(QString error)
{
    CallHistoryState state;
    state.status = Status::error;
    state.error = std::move(error);
    return state;
}

CallHistoryState CallHistoryState::copyWith(const TelephonyDataStoreRepository *store,
    std::optional<User> user, std::optional<QList<MyCall>> myCalls,
    std::optional<QList<MissedCall>> missedCalls) const
{
    // A list that is not given is taken from this state, while the user and store are always
    // replaced, even by none.
    return loaded(
        myCalls.value_or(myCallsList), missedCalls.value_or(missedCallsList), std::move(user), store);
}

QList<CallHistoryRow> CallHistoryState::myCalls() const
{
    QList<CallHistoryRow> rows;
    rows.reserve(myCallsList.size());
    for (const MyCall &call : myCallsList)
        rows.append(CallHistoryRow::fromMyCall(call, telephonyData));
    return rows;
}

QList<CallHistoryRow> CallHistoryState::missedCalls() const
{
    QList<CallHistoryRow> rows;
    rows.reserve(missedCallsList.size());
    for (const MissedCall &call : missedCallsList)
        rows.append(CallHistoryRow::fromMissedCall(call, telephonyData));
    return rows;
}

// The error text takes no part: two failed states with different texts are equal, and the lists
// are compared only when both sides are loaded.
bool CallHistoryState::operator==(const CallHistoryState &other) const
{
    if (status != other.status)
        return false;
    if (status != Status::loaded)
        return true;
    return myCallsList == other.myCallsList && missedCallsList == other.missedCallsList && user == other.user
        && telephonyData == other.telephonyData;
}

} // namespace qv
