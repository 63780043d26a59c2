/*
 * Turns call actions into pushed pages or signals, and mirrors the active call's CRM data to the
 * CRM panel. The mirror runs once at construction and then on each state change of the controller,
 * while the actions run on request. contact() picks the route: an alert, the known contact's page,
 * or a signal offering a choice, whose number and client id are what createContact() takes. User
 * data is read from the controller's current state at each use.
 */
#include "bloc/call/call_page_actions.h"

#include "app/app_routes.h"
#include "bloc/contact_page_client_action/client_card_openers.h"
#include "bloc/contact_page_client_action/contact_page_client_action_routes.h"
#include "bloc/inside_info_crm/inside_info_crm_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "services/helpers/transformer_helper.h"

namespace qv {

namespace {

// Extensions are colleagues, never web-site visitors: their visitor id is never used.
constexpr qsizetype minVisitorNumberLength = 6;

// Length counts every character as passed, punctuation included: "12345" gives an empty id,
// "123456" keeps clientId.
QString visitorIdFor(const QString &number, const QString &clientId)
{
    return number.size() < minVisitorNumberLength ? QString() : clientId;
}

} // namespace

CallPageActions::CallPageActions(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
{
    if (m_c.voip)
        connect(m_c.voip, &VoIPBloc::stateChanged, this, &CallPageActions::shareCallCrmData);
    // The signal tells only of later changes, so a call already active now has to be shared here.
    shareCallCrmData();
}

CallPageActions::~CallPageActions() = default;

qint64 CallPageActions::projectId() const
{
    return m_c.voip ? m_c.voip->state().user.id() : 0;
}

bool CallPageActions::crmIntegrationExists() const
{
    return m_c.voip && m_c.voip->state().user.crmIntegrationExists();
}

void CallPageActions::shareCallCrmData()
{
    if (!m_c.voip || !m_c.crmPanel)
        return;
    const VoIPState &state = m_c.voip->state();
    // The list holds the newest copy of a call (CRM answers land there first).
    std::optional<ExtendedCall> call = state.activeCall;
    if (call) {
        // A call absent from the list keeps the copy held in activeCall.
        if (const std::optional<ExtendedCall> listed = state.calls.value(call->callId()))
            call = listed;
    }
    std::optional<CRMCallData> data = call ? call->crmCallData() : std::nullopt;
    // The call's clock changes the state every second: the panel hears only real changes.
    if (m_shared && data == m_sharedCrmData)
        return;
    // Tells "nothing sent yet" from "sent without data": otherwise a first empty value would equal
    // the unset copy and never reach the panel.
    m_shared = true;
    // Copied before the next statement moves the data away.
    m_sharedCrmData = data;
    m_c.crmPanel->setOpenerData(std::move(data));
}

void CallPageActions::contact(const VoIPCall &call)
{
    if (!call.valid())
        return;
    if (crmIntegrationExists()) {
        Q_EMIT alert(tr("Not implement"));
        return;
    }
    const std::optional<qint64> contactId = call.call()->contactId();
    // An id of 0 or below counts as no contact and leads to the choice.
    if (contactId && *contactId > 0) {
        if (!m_c.navigator)
            return;
        m_lastOpened = openContactPageClientAction(*m_c.navigator,
            ContactPageClientActionArgs::edit(false, false, m_c.voip.data(), *contactId, call.number()));
        return;
    }
    Q_EMIT chooseContactAction(call.number(), call.clientId());
}

void CallPageActions::createContact(const QString &number, const QString &clientId)
{
    if (!m_c.navigator)
        return;
    NewClientCard card;
    card.number = number;
    card.visitorId = visitorIdFor(number, clientId);
    card.projectId = projectId();
    card.isDisabledSaveBtn = true;
    card.callerBloc = m_c.voip.data();
    m_lastOpened = openNewClientForm(*m_c.navigator, card);
}

void CallPageActions::addToExistingContact(const QString &number)
{
    if (!m_c.navigator)
        return;
    m_lastOpened = openClientPicker(*m_c.navigator, number, m_c.voip.data());
}

void CallPageActions::sendSms(const VoIPCall &call)
{
    if (!call.valid() || !m_c.navigator)
        return;
    m_lastOpened = m_c.navigator->push(AppRoutes::smsMessengerDialogChat,
        { { QStringLiteral("phone"), TransformerHelper::clearedPhoneNumber(call.number()) },
            { QStringLiteral("googleClientId"), visitorIdFor(call.number(), call.clientId()) } });
}

} // namespace qv
