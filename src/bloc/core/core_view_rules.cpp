/*
 * Turns the page's state and the telephony state into the plain values the main page draws: the
 * agent card, the layout of the call bars, the status rows and badges, and a few facts about calls
 * and numbers. The results are worked out afresh from the arguments on each call, and nothing is
 * kept between calls. `CoreViewRules` is the way in, and it leaves the card and the bars to the
 * `of` builders above it.
 */
#include "bloc/core/core_view_rules.h"

#include "env/env.h"
#include "services/helpers/transformer_helper.h"

namespace qv {

namespace {

bool settingUp(ExtendedCallStatuses status)
{
    return status == ExtendedCallStatuses::init || status == ExtendedCallStatuses::connecting;
}

} // namespace

CoreAgentCard CoreAgentCard::of(const User &user)
{
    CoreAgentCard card;
    card.employeeFio = user.employeeFio();
    card.extensionNumber = user.extensionNumber();
    card.sip = user.qevSip();
    card.host = user.host();
    for (const AccountDepartment &department : user.departments())
        card.departments << department.name();
    card.crmIntegrationExists = user.crmIntegrationExists();
    card.powerDialerStrip = user.hasAccessToPowerDialer() && user.campaignsHasNumbersForPowerDialer();
    return card;
}

CallBarsLayout CallBarsLayout::of(const VoIPState &state, bool showActiveCallBar)
{
    CallBarsLayout layout;
    const std::optional<ExtendedCall> &active = state.activeCall;
    const bool activeTalks = active && active->extendedStatus() == ExtendedCallStatuses::progress;
    // True for any status other than init and connecting, so it covers more than a call in
    // conversation; without an active call it is false.
    const bool activePastSetUp = active && !settingUp(active->extendedStatus());
    const int calls = state.calls.size();
    const int calling = state.callingCalls.size();
    const int heldOthers = state.getWaitingCallsWithoutActive().size();
    // The count is tested first because `first()` must not be called on an empty list.
    const bool firstCallingRingsIn
        = calling > 0 && state.callingCalls.first().type() == ExtendedCallTypes::incoming;

    layout.activeBar = activeTalks && showActiveCallBar;
    // Needs exactly one calling call and at most two calls, so this bar never appears together
    // with the waiting count bar below. With the active bar switched off it still shows for an
    // incoming call that arrives while the active one is past set-up.
    layout.callingBar = calling == 1 && calls <= 2 && settingUp(state.callingCalls.first().extendedStatus())
        && (showActiveCallBar || (firstCallingRingsIn && activePastSetUp));
    layout.waitingCountBar = calls > 2 || calling > 1;
    layout.heldRow = heldOthers == 1 && calls <= 2;
    layout.waitingCount = state.getWaitingCalls().size();

    const bool a = firstCallingRingsIn && activePastSetUp;
    const bool b = heldOthers > 1 || calling > 1;
    const bool c = heldOthers == 1;
    const bool d = activeTalks && calls == 2 && showActiveCallBar;
    // The tall case must be tested first, since the next condition also holds whenever `d` does. A
    // conversation plus one held call, with the active bar on, gives `calls` 2 and `heldOthers` 1,
    // so `d` and `c` give 120; with the bar off `d` is false and the height is 60. If neither
    // branch matches, the layout's initial height stays.
    if (d && (a || b || c))
        layout.callPageHeight = 120;
    else if ((active
                 && (active->type() == ExtendedCallTypes::outgoing
                     || active->type() == ExtendedCallTypes::incoming))
        || a || b || c || d || activeTalks)
        layout.callPageHeight = 60;

    layout.autoOpenCallPage = state.isAutoRouteToCallView && active
        && (activeTalks || settingUp(active->extendedStatus()))
        && active->type() != ExtendedCallTypes::powerDialer;
    return layout;
}

CoreAgentCard CoreViewRules::agentCard(const CoreState &state)
{
    return CoreAgentCard::of(state.user);
}

bool CoreViewRules::customStatusesLoaded(const CoreState &state)
{
    return state.customStatuses.has_value();
}

QList<AppStatus> CoreViewRules::shownCustomStatuses(const CoreState &state)
{
    // A filter result that is present but empty still wins, so a search without matches shows no
    // rows rather than the full list.
    return state.filteredCustomStatuses.value_or(state.customStatusList());
}

AppStatus CoreViewRules::fixedStatus(int id)
{
    return AppStatus::fixedStatus(id).value_or(AppStatus::onlineStatus());
}

int CoreViewRules::menuRowId(const AppStatus &status)
{
    // A custom status takes the row of its regular equivalent, which also decides its badge in
    // `badgeKind`.
    return int(status.isCustom() ? status.regularStatusEquivalent().id() : status.id());
}

AppStatus CoreViewRules::withRowTimer(const AppStatus &status, int rowId)
{
    DndTimerValue timer = DndTimerValue::unlimited;
    if (rowId == 1)
        timer = DndTimerValue::oneHour;
    else if (rowId == 2)
        timer = DndTimerValue::oneDay;
    return status.copyWithCustom(std::nullopt, timer);
}

QString CoreViewRules::badgeKind(const AppStatus &status)
{
    switch (menuRowId(status)) {
    case 0:
        return QStringLiteral("dot");
    case 1:
        return QStringLiteral("dndOneHour");
    case 2:
        return QStringLiteral("dndAllDay");
    default:
        return QStringLiteral("dnd");
    }
}

bool CoreViewRules::warnsOfDnd(const AppStatus &status)
{
    return status.isCustom() || status.kind() == AppStatus::Kind::dnd;
}

CallBarsLayout CoreViewRules::callBars(const VoIPState &state, bool showActiveCallBar)
{
    return CallBarsLayout::of(state, showActiveCallBar);
}

bool CoreViewRules::hangUpDeclines(const VoIPCall &call)
{
    if (!call.valid())
        return false;
    if (call.type() == VoIPCall::Type::incoming)
        return true;
    // Reached only for calls that are not incoming: for these, hanging up counts as declining only
    // while the status is init.
    return call.status() == VoIPCall::Status::init;
}

double CoreViewRules::contactId(const VoIPCall &call)
{
    // 0 stands both for a missing call and for a call without a contact, so callers cannot tell
    // the two apart.
    return call.call() ? double(call.call()->contactId().value_or(0)) : 0.0;
}

QString CoreViewRules::clearedNumber(const QString &number)
{
    return TransformerHelper::clearedPhoneNumber(number);
}

QString CoreViewRules::downloadUrl()
{
    return Env::downloadNewVersionUrl();
}

QString CoreViewRules::prettyNumber(const QString &number)
{
    return TransformerHelper::prettyDirectionTransformer(number);
}

} // namespace qv
