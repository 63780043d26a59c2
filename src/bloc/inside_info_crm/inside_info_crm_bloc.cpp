/*
 * Looks up the CRM card of one number and turns it into what the panel draws. Lookups, retries,
 * pushed webhook data and mini-CRM synchronisations all become the same request event, so one
 * restartable handler decides which of them reaches the state. That handler sets m_number first,
 * and the push listeners and retry() rely on it afterwards. A lookup's answer goes to the
 * telephony data store and then to the state, while content() combines the state with the opener's
 * data each time it is read.
 */
#include "bloc/inside_info_crm/inside_info_crm_bloc.h"

#include "api/api_exception.h"
#include "bloc/inside_info_crm/customer_link.h"
#include "repositories/caller_information_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/user_repository.h"
#include "services/helpers/transformer_helper.h"

namespace qv {

namespace {

/// The shortest number worth asking the CRM about (shorter ones are extensions).
constexpr int kMinNumberLength = 6;

// An ApiException carries its own message, which is preferred; for other exceptions the text of
// what() is read as UTF-8.
QString failureText(const std::exception &e)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&e))
        return api->message();
    return QString::fromUtf8(e.what());
}

// Callers pass "" for an id they don't have, while the request event expresses that as nullopt.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// The user is read once, here, and kept as a copy; a null repository gives no user, which turns
// onContactsSyncedMiniCrm() into a no-op.
InsideInfoCRMBloc::InsideInfoCRMBloc(std::shared_ptr<CallerInformationRepository> repository,
    TelephonyDataStoreRepository *telephonyData, UserRepository *users, EventsRepository *events,
    QObject *parent)
    : AbstractEventsBloc(events, InsideInfoCRMState::empty(), parent)
    , m_repository(std::move(repository))
    , m_telephonyData(telephonyData)
    , m_user(users ? users->getUser() : std::nullopt)
{
    // Restartable means that a newer request event ends the running one, whose emitter then
    // reports isDone().
    on<InsideInfoCRMRequestEvent>(&InsideInfoCRMBloc::onRequest, EventTransformer::restartable);
    on<InsideInfoCRMShowErrorMessageEvent>(&InsideInfoCRMBloc::onShowErrorMessage);
    // content() depends on the state and on the opener's data, so its signal is raised from here
    // and from setOpenerData().
    connect(this, &BlocBase::stateChanged, this, &InsideInfoCRMBloc::contentChanged);
    // Comes last, so that the handlers are registered before a pushed event can add anything.
    startListeners();
}

InsideInfoCRMBloc::~InsideInfoCRMBloc() = default;

void InsideInfoCRMBloc::request(
    const QString &number, const QString &id, const QString &leadId, const QString &externalId)
{
    add(InsideInfoCRMRequestEvent {
        number, nonEmpty(id), nonEmpty(leadId), nonEmpty(externalId), std::nullopt });
}

// The ids of the first request are dropped. Before any request m_number is empty, which the length
// check in onRequest() turns into the empty state.
void InsideInfoCRMBloc::retry()
{
    add(InsideInfoCRMRequestEvent::numberOnly(m_number));
}

QString InsideInfoCRMBloc::prettyNumber(const QString &number) const
{
    return TransformerHelper::prettyDirectionTransformer(number);
}

// The state doesn't change here, so the content signal has to be raised by hand.
void InsideInfoCRMBloc::setOpenerData(std::optional<CRMCallData> data)
{
    m_openerData = std::move(data);
    Q_EMIT contentChanged();
}

// Builds the drawn card anew on each call; unless the state is loaded, all fields stay empty.
InsideInfoCRMContent InsideInfoCRMBloc::content() const
{
    InsideInfoCRMContent content;
    const InsideInfoCRMState &s = state();
    if (s.status != InsideInfoCRMState::Status::loaded)
        return content;
    // The call's own CRM data wins over an answer that knows nothing.
    const bool answerKnows = s.fromWebhook || !m_openerData || s.data.id() || s.data.crmDataIsPresent();
    // With opener data set, a plain answer that has neither an id nor CRM data gives way to the
    // opener's card; an answer with an id, or one merged from a webhook, is shown itself.
    const CRMCallData &shown = answerKnows ? s.data : *m_openerData;
    const QString pretty = TransformerHelper::prettyDirectionTransformer(s.number);
    // Without a client name the formatted number serves as the title.
    content.title = shown.getClientName().value_or(pretty);
    content.organizations = shown.getOrganizationsNames();
    if (s.data.getClientName())
        content.number = pretty;
    // CRM links are outside data, so each passes customerLink(), which yields "" for anything but
    // http, https and mailto.
    content.leadLink = customerLink(shown.leadLink());
    content.dealLink = customerLink(shown.dealLink());
    content.contactLink = customerLink(shown.contactLink());
    return content;
}

// Data pushed for another number is ignored. Accepted data goes through the request event and
// therefore supersedes a lookup still in progress.
void InsideInfoCRMBloc::onCrmData(QString caller, Json data)
{
    if (caller != m_number || isClosed())
        return;
    add(InsideInfoCRMRequestEvent { caller, std::nullopt, std::nullopt, std::nullopt, std::move(data) });
}

// Matters just to users without a CRM integration, and only once a card is loaded; the lookup is
// then repeated for the number alone.
void InsideInfoCRMBloc::onContactsSyncedMiniCrm()
{
    if (!m_user || state().status != InsideInfoCRMState::Status::loaded || m_user->crmIntegrationExists()
        || isClosed())
        return;
    add(InsideInfoCRMRequestEvent::numberOnly(m_number));
}

// The event is taken by value because the coroutine suspends at the lookup and still needs the
// number afterwards.
QCoro::Task<> InsideInfoCRMBloc::onRequest(InsideInfoCRMRequestEvent event, Emitter<InsideInfoCRMState> out)
{
    log.d(this, QStringLiteral("_requestInsideInfoCRMEvent: number:") + event.number);
    // Set before the branches below, since processWebhook() stores its result under m_number.
    m_number = event.number;
    if (event.webhookData) {
        processWebhook(*event.webhookData, out);
        co_return;
    }
    // Counts characters, not digits: "12345" has 5 and empties the panel, "123456" has 6 and is
    // looked up.
    if (m_number.size() < kMinNumberLength) {
        out(InsideInfoCRMState::empty());
        co_return;
    }
    // Repeating the request for the number already shown leaves its card visible until the answer
    // arrives, instead of flashing the loading view.
    const bool keepShown
        = state().status == InsideInfoCRMState::Status::loaded && state().number == event.number;
    if (!keepShown)
        out(InsideInfoCRMState::loading());
    try {
        if (!m_repository)
            throw std::runtime_error("The CRM is not available");
        const CRMCallData data = co_await m_repository->getCallerDataFromCRM(
            event.number, event.id, event.leadId, event.externalId);
        // A superseded request's answer still names the caller in the call views.
        if (!isClosed())
            storeTelephonyData(event.number, data);
        // Checked after the store was updated and before the state is touched, so an outdated
        // answer can't replace a newer card.
        if (out.isDone())
            co_return;
        out(InsideInfoCRMState::loaded(event.number, data, false));
    } catch (const std::exception &e) {
        // A superseded lookup fails silently: nothing is logged or shown.
        if (out.isDone())
            co_return;
        fail(e, out);
    }
}

// Merges pushed data into a loaded card that has no id yet and marks the result fromWebhook, which
// makes content() prefer it to the opener's data. In other cases the pushed data becomes the card
// as it is.
void InsideInfoCRMBloc::processWebhook(const Json &webhook, Emitter<InsideInfoCRMState> &out)
{
    try {
        const CRMCallData incoming = CRMCallData::fromJson(webhook);
        const InsideInfoCRMState &current = state();
        if (current.status == InsideInfoCRMState::Status::loaded && !current.data.id()) {
            // Passes an empty name part as nullopt rather than as an empty name.
            const auto given = [](const QString &text) { return nonEmpty(text); };
            const CRMCallData merged = current.data.copyWith(incoming.contactLink(), incoming.dealLink(),
                incoming.leadLink(), given(incoming.firstName()), given(incoming.lastName()),
                given(incoming.patronymic()), incoming.integrationIsActive(), incoming.crmDataIsPresent());
            out(InsideInfoCRMState::loaded(m_number, merged, true));
        } else {
            out(InsideInfoCRMState::loaded(m_number, incoming, false));
        }
    } catch (const std::exception &e) {
        fail(e, out);
    }
}

// Shared ending of a failed lookup and of webhook data that can't be processed.
void InsideInfoCRMBloc::fail(const std::exception &e, Emitter<InsideInfoCRMState> &out)
{
    log.e(this, QStringLiteral("_requestInsideInfoCRMEvent"), LogError::withStack(e));
    const QString text = failureText(e);
    out(InsideInfoCRMState::error(text, true));
    // Shown once: the panel's snack bar, then the same failure without the flag.
    Q_EMIT alert(text);
    add(InsideInfoCRMShowErrorMessageEvent { text, false });
}

void InsideInfoCRMBloc::onShowErrorMessage(
    InsideInfoCRMShowErrorMessageEvent event, Emitter<InsideInfoCRMState> out)
{
    log.d(this, QStringLiteral("_showMessageErrorEvent"));
    out(InsideInfoCRMState::error(event.text, event.showSnackBar));
}

// Rewrites the entry of the number: client id, from and to are carried over from the former entry,
// while name, organisations and CRM id come from the answer. For example "Ann", "" and "Lee" join
// to "Ann  Lee" with two blanks, which simplified() reduces to "Ann Lee".
void InsideInfoCRMBloc::storeTelephonyData(const QString &number, const CRMCallData &data)
{
    if (!m_telephonyData)
        return;
    const TelephonyData entry = m_telephonyData->getTelephonyData(number);
    // The parts present, one blank between them (a CRM without patronymics left two, which
    // the call page showed). A name without a letter leaves the store's former one in place.
    const QString name = QStringList { data.firstName(), data.patronymic(), data.lastName() }
                             .join(QLatin1Char(' '))
                             .simplified();
    m_telephonyData->setTelephonyData(number,
        TelephonyData(TelephonyData::Fields {
            entry.clientId(), entry.from(), entry.to(), name, data.getOrganizationsNames(), data.id() }));
}

} // namespace qv
