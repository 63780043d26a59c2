/*
 * Runs the SMS chat with one phone number. A load first asks for the user's active SMS
 * integrations, then queues a second event that finds the dialogue, reads its messages and
 * publishes a loaded state. Sending shows loading, either writes to the open dialogue or starts a
 * new one, and then queues that second event again. Channel messages for the current dialogue and
 * a returning connection start from the first step. m_dialogId, set while a dialogue is read, ties
 * these paths together. Failures become error states, which reportState() turns into snack bars.
 */
#include "bloc/sms_messenger_dialog_chat/sms_messenger_dialog_chat_bloc.h"

#include "bloc/bloc/snack_bar_request.h"
#include "bloc/contact_page_client_action/client_card_openers.h"
#include "bloc/contact_page_client_action/contact_page_client_action_routes.h"
#include "bloc/core/core_channels.h"
#include "bloc/inside_info/inside_info_routes.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "models/messenger/message_time.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/mini_crm_repository.h"
#include "repositories/user_repository.h"
#include "services/helpers/str_helper.h"
#include "services/helpers/transformer_helper.h"
#include "services/mapper/error_mapper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

#include <stdexcept>

namespace qv {

namespace {

// Compared exactly with integrationName(). An integration of this name brings its own sender,
// which onLoadOpenedDialog() adds to the numbers from the repository.
const QString turbosms = QStringLiteral("turbosms");

} // namespace

// `miniCrm` and `coreNews` may be null: the client lookup or the channel subscription is then left
// out. The user is read once here, and the handlers work with that copy.
SMSMessengerDialogChatBloc::SMSMessengerDialogChatBloc(QString phone, UserRepository *users,
    MessengerAPIRepository *messenger, EventsRepository *events, MiniCrmRepository *miniCrm,
    CoreEventStream *coreNews, QObject *parent)
    : AbstractEventsBloc<SMSMessengerDialogChatState>(events, SMSMessengerDialogChatState::loading(), parent)
    , m_phone(std::move(phone))
    , m_messenger(messenger)
    , m_miniCrm(miniCrm)
    , m_dialogSessionId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (!users || !messenger)
        throw std::invalid_argument(
            "SMSMessengerDialogChatBloc: the user and messenger repositories are required");
    m_user = users->getUser();
    // True only with a user whose id is present and not empty. onLoadOpenedDialog() relies on it
    // before it dereferences both m_user and veskId().
    m_isVeskIdKnown = m_user && m_user->veskId() && !m_user->veskId()->isEmpty();
    startListeners();
    using B = SMSMessengerDialogChatBloc;
    on<SMSMessengerDialogChatLoadEvent>(&B::onLoad);
    on<SMSMessengerDialogChatLoadOpenedDialogEvent>(&B::onLoadOpenedDialog);
    on<SMSMessengerNoVeskIdEvent>([this](SMSMessengerNoVeskIdEvent event, Out out) {
        log.d(this, QStringLiteral("_onMessengerNoVeskIdEvent"));
        out(SMSMessengerDialogChatState::noVeskId(event.projectId));
    });
    on<SMSMessengerInitiateDialogEvent>(&B::onInitiate);
    on<SMSMessengerDialogChatSendMessageEvent>(&B::onSend);
    on<SMSMessengerDialogChatOnDefferedDoneEvent>(&B::onDeferredDone);
    on<SMSMessengerChatMessageWSSEvent>(&B::onChatMessageWSS);
    if (coreNews) {
        // The connection is kept so that close() can cut it before the object is destroyed. Core
        // events of other kinds are ignored.
        m_coreSubscription = connect(coreNews, &CoreEventStream::message, this, [this](const CoreEvent &e) {
            if (const auto *message = std::get_if<ChatMessageWSSCoreEvent>(&e); message && !isClosed())
                add(SMSMessengerChatMessageWSSEvent { message->openedDialogs, message->update });
        });
    }
    // The bloc listens to its own states, so handlers just publish a state and need not raise
    // these alerts themselves.
    connect(this, &BlocBase::stateChanged, this, &SMSMessengerDialogChatBloc::reportState);
}

// Picks the alert for the new state: an error's text, with a support link if it has one, or a
// notice when a loaded chat has neither a dialogue nor a number to send from.
void SMSMessengerDialogChatBloc::reportState()
{
    // Counted before any early return, so a state that raises no alert still cancels one waiting
    // from an earlier state.
    ++m_published;
    const SMSMessengerDialogChatState &s = state();
    std::optional<SnackBarRequest> request;
    if (s.status == SMSMessengerDialogChatState::Status::error) {
        // An error state drawn again is not reported twice.
        if (s.error == m_reportedError)
            return;
        m_reportedError = s.error;
        request = SnackBarRequest::alert(s.error,
            s.supportLink().isEmpty() ? QVariantMap {}
                                      : QVariantMap { { QStringLiteral("link"), s.supportLink() },
                                          { QStringLiteral("linkText"), tr("support") } });
    } else {
        // Forgetting the text on any state that is not an error lets the same error be reported
        // again after a new attempt.
        m_reportedError.clear();
        if (s.isLoaded() && !s.hasDialog() && s.numberCount() == 0)
            request = SnackBarRequest::alert(
                tr("No available numbers for sending SMS. Contact your administrator"));
    }
    if (!request)
        return;
    // Shown once per burst of states: a state published before the page shows it replaces it.
    request->stillWanted = [self = QPointer<SMSMessengerDialogChatBloc>(this), published = m_published] {
        // If the request was made at count 3 and another state follows, the count is 4 and the
        // request is dropped. The QPointer covers a bloc destroyed before the page asks.
        return self && self->m_published == published;
    };
    present(QVariant::fromValue(*request));
}

// Covers destruction without close(). If there was no core stream the connection is empty, and
// disconnecting it does nothing.
SMSMessengerDialogChatBloc::~SMSMessengerDialogChatBloc()
{
    QObject::disconnect(m_coreSubscription);
}

// Maps the exception to a translated text and publishes a failed state instead of a copy of the
// current one.
void SMSMessengerDialogChatBloc::fail(std::exception_ptr failure, Out &out)
{
    const TranslatableError error = ErrorMapper::getErrorByException(failure);
    out(SMSMessengerDialogChatState::failed(error.translated(), error.showSupportLink()));
}

// Rebuilds the shown messages from `dialog`, keeping their order. `state` must already hold
// manager and clientUser, since each message gets one of them as its author.
SMSMessengerDialogChatState SMSMessengerDialogChatBloc::withDialog(
    SMSMessengerDialogChatState state, MessengerDialogChat dialog) const
{
    state.chatMessages.clear();
    for (const MessengerDialogChatMessage &message : dialog.messages()) {
        ChatMessage shown;
        shown.text = message.text();
        // Any direction other than fromManager is shown as the client's.
        shown.user = message.direction() == MessengerDialogChatMessageDirection::fromManager
            ? state.manager
            : state.clientUser;
        shown.createdAt = messageLocalTime(message.timestamp());
        shown.customProperties = QVariantMap { { QStringLiteral("id"), message.id() },
            { QStringLiteral("isAutoclosed"), message.autoClosed() } };
        state.chatMessages.append(shown);
    }
    // Moved only after the loop, which still reads the messages from `dialog`.
    state.dialog = std::move(dialog);
    return state;
}

QCoro::Task<> SMSMessengerDialogChatBloc::onLoad(SMSMessengerDialogChatLoadEvent event, Out out)
{
    log.d(this, QStringLiteral("_onSMSMessengerDialogChatLoadEvent"));
    // The bloc may be destroyed while a request is awaited. After each wait `self` is tested
    // before any member is touched, and out.isDone() tells whether a state may still be published.
    QPointer<SMSMessengerDialogChatBloc> self(this);
    try {
        if (!m_user)
            throw std::runtime_error("User not found");
        const QList<SMSMessengerIntegration> active
            = co_await m_messenger->getActiveSMSIntegrations(m_user->id());
        if (!self || out.isDone())
            co_return;
        // The first integration of this name is handed on; without one the optional stays empty
        // and no extra sender is added.
        std::optional<SMSMessengerIntegration> turbo;
        for (const SMSMessengerIntegration &integration : active) {
            if (integration.integrationName() == turbosms) {
                turbo = integration;
                break;
            }
        }
        // With no active integration the load ends here in the disabled state. Otherwise the
        // dialogue is read by a separate event.
        out(SMSMessengerDialogChatState::enabled(!active.isEmpty()));
        if (!active.isEmpty())
            add(SMSMessengerDialogChatLoadOpenedDialogEvent {
                event.phone, {}, event.dialogId, turbo, event.dialogs });
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        // The exception is kept and rethrown just to read its text: "No integration found" means
        // SMS is disabled, not that the load failed. Exceptions not derived from std::exception
        // pass through the empty catch to the general handling below.
        const std::exception_ptr failure = std::current_exception();
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            if (QString::fromUtf8(error.what()) == u"No integration found") {
                out(SMSMessengerDialogChatState::enabled(false));
                co_return;
            }
        } catch (...) { }
        log.e(this, QStringLiteral("_onSMSMessengerDialogChatLoadEvent"), LogError::withStack(failure));
        // This state between two errors makes reportState() forget the last text, so a reload that
        // fails in the same way alerts again.
        out(SMSMessengerDialogChatState::loading());
        fail(failure, out);
    }
}

// Has two uses. With a dialogue id and a loaded dialogue it adds one page of older messages.
// Otherwise it reads everything anew, finding the dialogue by phone when no id is given.
QCoro::Task<> SMSMessengerDialogChatBloc::onLoadOpenedDialog(
    SMSMessengerDialogChatLoadOpenedDialogEvent event, Out out)
{
    log.d(this, QStringLiteral("_onSMSMessengerLoadOpenedDialogEvent"));
    if (!m_isVeskIdKnown) {
        add(SMSMessengerNoVeskIdEvent { m_user ? m_user->id() : 0 });
        co_return;
    }
    QPointer<SMSMessengerDialogChatBloc> self(this);
    try {
        // A copy held by the coroutine, because the user is read again after later waits.
        const User user = *m_user;
        // Paging back: the shown dialogue gets the 25 messages before its oldest one.
        if (event.dialogId && state().isLoaded() && state().dialog) {
            const QList<MessengerDialogChatMessage> shown = state().dialog->messages();
            SMSMessengerDialogChatState paging = state();
            paging.isDataLoading = true;
            out(paging);
            // The list runs from newest to oldest, so the last entry marks where the next page
            // starts. With messages 50 to 26 shown, 26 is passed and the older page is appended
            // after it.
            const std::optional<QString> oldest
                = shown.isEmpty() ? std::nullopt : std::optional<QString>(shown.last().id());
            const MessengerDialogChat page = co_await m_messenger->getMessages(*event.dialogId, oldest);
            // A send may have replaced the loaded state during the wait; the page then has no
            // dialogue to join and is dropped.
            if (!self || out.isDone() || !state().isLoaded() || !state().dialog)
                co_return;
            // Read from the state again instead of from `shown`, so messages that arrived during
            // the wait are not lost.
            QList<MessengerDialogChatMessage> messages = state().dialog->messages();
            messages.append(page.messages());
            SMSMessengerDialogChatState next = state();
            next.isDataLoading = false;
            // The page's isLastMessages() replaces the old flag, which is what stops loadOlder()
            // at the start of the conversation.
            out(withDialog(next, state().dialog->copyWith({}, page.isLastMessages(), messages)));
            co_return;
        }
        const ChatUser manager { *user.veskId(), QStringLiteral("Manager"), {}, {} };
        std::optional<Client> crmClient;
        // A QCoro task starts running when it is created, so this request and the one for the
        // numbers overlap with the client lookup below. A list given by the event is wrapped in a
        // task, passed as a parameter so that the coroutine owns its copy.
        QCoro::Task<QList<MessengerDialog>> dialogsTask = event.dialogs
            ? [](QList<MessengerDialog> given) -> QCoro::Task<QList<MessengerDialog>> { co_return given; }(
                                                   *event.dialogs)
            : m_messenger->getOpenedDialogsByManager();
        QCoro::Task<QList<SMSMessengerNumber>> numbersTask = m_messenger->getNumbersForSms(user.id());
        // The mini-CRM is asked only for users without a CRM integration, and the first client
        // found for the number is taken.
        if (!user.crmIntegrationExists() && m_miniCrm && m_miniCrm->provider()) {
            try {
                const ClientsData found = co_await m_miniCrm->provider()->getClientsList(1, m_phone, user);
                if (!found.clients().isEmpty())
                    crmClient = found.clients().first();
            } catch (...) {
                // The chat is still shown without the client card.
                if (self)
                    log.e(this,
                        QStringLiteral("_onSMSMessengerLoadOpenedDialogEvent: mini-CRM lookup failed"),
                        LogError::withStack(std::current_exception()));
            }
        }
        // A failure of either request surfaces at its co_await and goes to the outer catch, unlike
        // a failed client lookup, which is tolerated.
        const QList<MessengerDialog> dialogs = co_await std::move(dialogsTask);
        QList<SMSMessengerNumber> numbers = co_await std::move(numbersTask);
        if (!self || out.isDone())
            co_return;
        // Added before the filter below, so this sender passes the same test as the others.
        if (event.integration && event.integration->integrationName() == turbosms)
            numbers.append(SMSMessengerNumber(
                event.integration->botName(), event.integration->integrationName(), true, false));
        // Both lists are published: `numbers` holds everything received, while send() chooses from
        // the usable ones.
        QList<SMSMessengerNumber> usable;
        for (const SMSMessengerNumber &number : numbers) {
            if (number.isOwnNumber() || number.isFreeNumber())
                usable.append(number);
        }
        std::optional<QString> googleClientId;
        if (!event.dialogId) {
            std::optional<MessengerDialog> match;
            if (event.phone) {
                for (const MessengerDialog &dialog : dialogs) {
                    // The phone alone is not enough, because the opened dialogues may include
                    // other messengers with the same client. The first one that fits both tests is
                    // used.
                    if (StrHelper::comparePhoneNumbers(dialog.phone(), *event.phone)
                        && SMSMessengerIntegration::checkIntegrationIsSMSService(dialog.integrationName())) {
                        match = dialog;
                        break;
                    }
                }
            }
            if (!match) {
                log.e(this,
                    QStringLiteral(
                        "_onSMSMessengerLoadOpenedDialogEvent: no open SMS dialogue for the number"));
                // Having no dialogue is a normal outcome: the state is loaded without one, so the
                // page can start it with a first message. reportState() adds an alert if there are
                // no numbers either.
                SMSMessengerDialogChatState empty;
                empty.status = SMSMessengerDialogChatState::Status::loaded;
                empty.numbers = numbers;
                empty.usableNumbers = usable;
                empty.manager = manager;
                empty.clientUser = ChatUser { QStringLiteral("id"), QString(), {}, {} };
                empty.crmClient = user.crmIntegrationExists() ? std::nullopt : crmClient;
                empty.crmIntegrationExists = user.crmIntegrationExists();
                empty.projectId = user.id();
                out(empty);
                co_return;
            }
            // Set before the messages are awaited, so a channel message for this dialogue is
            // already recognised during the wait.
            m_dialogId = match->id();
            googleClientId = match->googleClientId();
            // After onInitiate() the event carries the sender's name but no integration, so the
            // step above added nothing and the sender is added here to both lists.
            if (match->integrationName() == turbosms && event.senderNumber) {
                const SMSMessengerNumber sender(*event.senderNumber, turbosms, true, false);
                numbers.append(sender);
                usable.append(sender);
            }
        } else {
            m_dialogId = *event.dialogId;
        }
        // May be called after this handler has finished, when `out` can no longer be used. It
        // therefore queues an event, and it holds a QPointer because the bloc may be gone by then.
        MessengerAPIRepository::ChatCallback late = [self](const MessengerDialogChat &chat) {
            if (self && !self->isClosed())
                self->add(SMSMessengerDialogChatOnDefferedDoneEvent { chat });
        };
        const MessengerDialogChat chat = co_await m_messenger->getCachedMessages(*m_dialogId, late);
        if (!self || out.isDone())
            co_return;
        SMSMessengerDialogChatState loaded;
        loaded.status = SMSMessengerDialogChatState::Status::loaded;
        loaded.dialogId = chat.dialogId();
        loaded.googleClientId = googleClientId;
        loaded.numbers = numbers;
        loaded.usableNumbers = usable;
        loaded.manager = manager;
        // The authors must be in place before withDialog() assigns them to the messages.
        loaded.clientUser = ChatUser { chat.dialogId(), chat.client(), {}, {} };
        loaded.crmClient = user.crmIntegrationExists() ? std::nullopt : crmClient;
        loaded.crmIntegrationExists = user.crmIntegrationExists();
        loaded.projectId = user.id();
        out(withDialog(loaded, chat));
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onSMSMessengerLoadOpenedDialogEvent"),
            LogError::withStack(std::current_exception()));
        fail(std::current_exception(), out);
    }
}

// Does nothing while a page is being fetched or once the oldest message is shown, so repeated
// scrolling does not request the same page twice. An event with just the dialogue id takes the
// paging branch of onLoadOpenedDialog().
void SMSMessengerDialogChatBloc::loadOlder()
{
    if (!state().isLoaded() || state().isDataLoading || !state().dialog || state().dialog->isLastMessages())
        return;
    add(SMSMessengerDialogChatLoadOpenedDialogEvent { {}, {}, state().dialogId, {}, {} });
}

// Answers in the open dialogue when the state's route says so; otherwise starts a new one from the
// number called `fromNumber`. An empty `fromNumber` is accepted when the route is onlyNumber, and
// the first usable number is then taken.
void SMSMessengerDialogChatBloc::send(const QString &text, const QString &fromNumber)
{
    const QString trimmed = text.trimmed();
    // Text of spaces alone is not sent. Nor is text typed while a send is in progress, because the
    // state is then loading.
    if (trimmed.isEmpty() || !state().isLoaded())
        return;
    const SMSMessengerDialogChatState &s = state();
    const SMSMessengerDialogChatState::SendRoute route = s.sendRoute();
    if (route == SMSMessengerDialogChatState::SendRoute::inDialog) {
        add(SMSMessengerDialogChatSendMessageEvent { trimmed, s.dialogId });
        return;
    }
    for (const SMSMessengerNumber &number : s.usableNumbers) {
        if (number.nAlias() == fromNumber
            || (fromNumber.isEmpty() && route == SMSMessengerDialogChatState::SendRoute::onlyNumber)) {
            add(SMSMessengerInitiateDialogEvent { number.nAlias(),
                TransformerHelper::clearedPhoneNumber(m_phone), trimmed, number.integration() });
            return;
        }
    }
    // Nothing is sent and the state is left as it is, so the page keeps the typed text.
    Q_EMIT snackBar(
        tr("No available numbers for sending SMS. Contact your administrator"), SnackBarType::alert);
}

// The id found with the dialogue goes before the one held by the page, and the dialogue's phone
// before the page's own. Without any id nothing is opened.
void SMSMessengerDialogChatBloc::showVisitorInsight()
{
    const QString clientId
        = state().googleClientIdText().isEmpty() ? m_visitorClientId : state().googleClientIdText();
    if (!m_navigator || clientId.isEmpty())
        return;
    const std::optional<QString> phone
        = state().dialog ? std::optional<QString>(state().dialog->phone()) : std::optional<QString>(m_phone);
    openInsideInfo(*m_navigator, InsideInfoArgs(clientId, phone));
}

// Opens the client form filled in with this phone number. The chat is loaded again once the client
// has been saved, so that its card appears.
void SMSMessengerDialogChatBloc::createContact()
{
    if (!m_navigator || !state().isLoaded())
        return;
    ClientContact::Fields contact;
    // The contact is new and has no id yet, so the current time in milliseconds stands in for one.
    contact.id = QDateTime::currentMSecsSinceEpoch();
    contact.type = ClientContactType::phone;
    contact.name = QStringLiteral("work");
    contact.value = m_phone;
    contact.isNew = true;
    const Client client = Client::newClientFromTemplate(ClientContact(contact), QString(),
        m_visitorClientId.isEmpty() ? std::nullopt : std::optional<QString>(m_visitorClientId),
        state().projectId);
    const int form = openContactPageClientAction(
        *m_navigator, ContactPageClientActionArgs::create(state().crmIntegrationExists, true, this, client));
    whenClientSaved(*m_navigator, form, this, [this] { load(); });
}

void SMSMessengerDialogChatBloc::editContact()
{
    // A client without an id cannot be edited. These tests also guard the two dereferences below.
    if (!m_navigator || !state().isLoaded() || !state().crmClient || !state().crmClient->id())
        return;
    const int form = openContactPageClientAction(*m_navigator,
        ContactPageClientActionArgs::edit(
            state().crmIntegrationExists, false, this, *state().crmClient->id(), m_phone));
    whenClientSaved(*m_navigator, form, this, [this] { load(); });
}

void SMSMessengerDialogChatBloc::addToExisting()
{
    if (!m_navigator || !state().isLoaded())
        return;
    const int picker = openClientPicker(*m_navigator, m_phone, this);
    // Read again however the picker closed: a client may have been saved behind it.
    whenRouteClosed(*m_navigator, picker, this, [this](const QVariant &) { load(); });
}

// Publishes loading first, which makes send() refuse further texts until the dialogue has been
// read again. What it needs therefore comes from the event, not from the state.
QCoro::Task<> SMSMessengerDialogChatBloc::onInitiate(SMSMessengerInitiateDialogEvent event, Out out)
{
    log.d(this, QStringLiteral("_onSMSMessengerInitiateDialogEvent"));
    out(SMSMessengerDialogChatState::loading());
    QPointer<SMSMessengerDialogChatBloc> self(this);
    try {
        co_await m_messenger->initiateSmsDialog(
            m_user->id(), event.from, event.to, event.text, event.transport);
        if (!self || out.isDone())
            co_return;
        // The new dialogue's id is not known here, so the dialogue is looked up by the recipient's
        // phone. The sender goes along because the dialogue list does not provide it to the
        // numbers.
        add(SMSMessengerDialogChatLoadOpenedDialogEvent { event.to, event.from, {}, {}, {} });
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onSMSMessengerInitiateDialogEvent"),
            LogError::withStack(std::current_exception()));
        fail(std::current_exception(), out);
    }
}

// Shows progress, sends, then reads the dialogue again by phone. m_dialogSessionId is made once
// per bloc, so all messages sent from this chat carry the same one.
QCoro::Task<> SMSMessengerDialogChatBloc::onSend(SMSMessengerDialogChatSendMessageEvent event, Out out)
{
    log.d(this, QStringLiteral("_onSMSMessengerDialogChatSendMessageEvent"));
    out(SMSMessengerDialogChatState::loading());
    QPointer<SMSMessengerDialogChatBloc> self(this);
    try {
        const bool sent = co_await m_messenger->sendMessage(event.dialogId, event.text, m_dialogSessionId);
        if (!self || out.isDone())
            co_return;
        // The dialogue is read again either way: waiting for the event channel alone would
        // leave the progress on for good when its echo does not come.
        add(SMSMessengerDialogChatLoadOpenedDialogEvent { m_phone, {}, {}, {}, {} });
        // A refusal without an exception gives a snack bar while the chat reloads; an error state
        // would take the chat's place.
        if (!sent) {
            const QString text = tr("Failed to send message");
            log.w(this, QStringLiteral("_onMessengerDialogChatSendMessageEvent. ") + text);
            Q_EMIT snackBar(text, SnackBarType::alert);
        }
    } catch (...) {
        if (!self || out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onSMSMessengerDialogChatSendMessageEvent"),
            LogError::withStack(std::current_exception()));
        fail(std::current_exception(), out);
    }
}

// A late answer is dropped unless a chat is loaded, for instance while a send shows its progress.
// The copied state supplies the authors that withDialog() needs.
void SMSMessengerDialogChatBloc::onDeferredDone(SMSMessengerDialogChatOnDefferedDoneEvent event, Out out)
{
    log.d(this, QStringLiteral("_onSMSMessengerDialogChatOnDefferedDoneEvent"));
    if (!state().isLoaded())
        return;
    SMSMessengerDialogChatState next = state();
    next.isDataLoading = false;
    out(withDialog(next, event.dialog));
}

void SMSMessengerDialogChatBloc::onChatMessageWSS(SMSMessengerChatMessageWSSEvent event, Out)
{
    log.d(this, QStringLiteral("_onSMSMessengerChatMessageWSSEvent"));
    // Messages for other dialogues are ignored. The dialogues that came with the event are passed
    // on, which spares asking for them again, and no phone is needed since the id is known.
    if (m_dialogId && *m_dialogId == event.chat.dialogId())
        add(SMSMessengerDialogChatLoadEvent { {}, event.chat.dialogId(), event.dialogs });
}

// The base class handles the event first. Then the dialogue is loaded again, as messages may have
// come while offline; if none has been found yet there is nothing to reload.
void SMSMessengerDialogChatBloc::onInternetOnline()
{
    AbstractEventsBloc<SMSMessengerDialogChatState>::onInternetOnline();
    if (m_dialogId)
        add(SMSMessengerDialogChatLoadEvent { {}, m_dialogId, {} });
}

QCoro::Task<> SMSMessengerDialogChatBloc::close()
{
    // Cut before the wait, so that no core event is queued while the base class is closing.
    QObject::disconnect(m_coreSubscription);
    co_await AbstractEventsBloc<SMSMessengerDialogChatState>::close();
}

} // namespace qv
