/*
 * Runs the client form: loads a client or a template, takes the agent's edits, saves, and closes
 * the form. The state holds the client and its directions, while the typed texts live in m_fields;
 * form() joins the two by contact id for the view. Edits change m_fields directly and add events
 * for whatever belongs in the state. Each handler hands its new state to publish(), which fills in
 * lacking rows before the state goes out. start() has to come first, as it supplies the arguments
 * and the client id.
 */
#include "bloc/contact_page_client_action/contact_page_client_action_bloc.h"

#include "api/api_exception.h"
#include "app/app_routes.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/telephony_data_store_repository.h"
#include "services/helpers/transformer_helper.h"

#include <QCoreApplication>
#include <QTimer>

#include <stdexcept>

namespace qv {

namespace {

// An API failure is shown with its own message; any other exception falls back to what().
QString failureText(const std::exception &e)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&e))
        return api->message();
    return QString::fromUtf8(e.what());
}

std::optional<ClientContactType> typeNamed(const QString &name)
{
    if (name == u"phone")
        return ClientContactType::phone;
    if (name == u"email")
        return ClientContactType::email;
    if (name == u"messenger")
        return ClientContactType::messenger;
    return std::nullopt;
}

QString iconOf(ClientContactType type)
{
    switch (type) {
    case ClientContactType::phone:
        return QStringLiteral("phone");
    case ClientContactType::email:
        return QStringLiteral("alternate_email");
    case ClientContactType::messenger:
        return QStringLiteral("mail");
    case ClientContactType::unknown:
        break;
    }
    return QStringLiteral("person");
}

// Compares the exact class name, namespace included, so an object of a derived class does not
// match.
bool isCallerOfClass(QObject *caller, const char *className)
{
    return caller && qstrcmp(caller->metaObject()->className(), className) == 0;
}

} // namespace

ContactPageClientActionBloc::ContactPageClientActionBloc(Collaborators collaborators, QObject *parent)
    : AbstractEventsBloc(collaborators.events, ContactPageClientActionState::loading(), parent)
    , m_c(std::move(collaborators))
{
    on<ContactPageClientActionLoadEvent>(&ContactPageClientActionBloc::onLoad);
    on<ContactPageClientActionSaveEvent>(&ContactPageClientActionBloc::onSave);
    on<ContactPageClientActionRemoveDirectionEvent>(&ContactPageClientActionBloc::onRemoveDirection);
    on<ContactPageClientActionAddNewDirectionEvent>(&ContactPageClientActionBloc::onAddNewDirection);
    on<ContactPageClientActionDisabledSaveBtnEvent>(&ContactPageClientActionBloc::onDisabledSaveBtn);
    // form() reads the state as well as the fields, so each state change has to refresh the view
    // too.
    connect(this, &BlocBase::stateChanged, this, &ContactPageClientActionBloc::formChanged);
    startListeners();
}

ContactPageClientActionBloc::~ContactPageClientActionBloc() = default;

void ContactPageClientActionBloc::start(const ContactPageClientActionArgs &args)
{
    // Later calls are ignored, so the agent's edits are not lost when the view starts the form
    // again.
    if (m_started)
        return;
    m_started = true;
    m_args = args;
    // Stays empty for a template without an id; onLoad() and reloadEvent() use that to tell a
    // stored client from an unsaved one.
    m_clientId = args.id();
    add(ContactPageClientActionLoadEvent { args.isDisabledSaveBtn(), args.crmIntegrationExists(),
        args.kind() == ContactPageClientActionArgs::Kind::create ? args.client() : std::nullopt,
        args.contact() });
}

void ContactPageClientActionBloc::setFullName(const QString &text)
{
    m_fields.setFullName(text);
    // The typed text is not part of the state, so the view would not hear of it if the button's
    // rule changed nothing.
    Q_EMIT formChanged();
    applySaveButtonRule();
}

void ContactPageClientActionBloc::setRowText(double contactId, const QString &text)
{
    if (!m_fields.setText(qint64(contactId), text))
        return;
    Q_EMIT formChanged();
    applySaveButtonRule();
}

void ContactPageClientActionBloc::addRow(const QString &type)
{
    const std::optional<ClientContactType> kind = typeNamed(type);
    // Directions can be added only to a loaded client; while the form loads or shows an error the
    // tap is dropped.
    if (!kind || !state().isLoaded())
        return;
    const ClientContact contact = ClientContact::newContact(*kind, QString());
    add(ContactPageClientActionAddNewDirectionEvent { contact });
    // The outcome is the same whether or not the event has been handled by now: follow() leaves a
    // known id alone, and addRow() replaces a row that is already there.
    m_fields.addRow(contact);
    // Forced, because the state may not list the new direction yet; rowsFor() would then miss its
    // empty row and leave the button on.
    applySaveButtonRule(true);
}

void ContactPageClientActionBloc::removeRow(double contactId)
{
    const qint64 id = qint64(contactId);
    const std::optional<TextFieldData> row = m_fields.row(id);
    if (!row)
        return;
    // The event needs the row's type to find the direction, so the type is read before the row
    // goes.
    add(ContactPageClientActionRemoveDirectionEvent { id, row->type() });
    m_fields.removeRow(id);
    // rowsFor() skips directions without a row, so the rule comes out right even while the state
    // still lists the removed one.
    applySaveButtonRule();
}

void ContactPageClientActionBloc::save()
{
    if (!saveEnabled())
        return;
    // Rows, id and name are copied into the event now, because onSave() publishes the loading
    // state before it sends them.
    add(ContactPageClientActionSaveEvent {
        m_fields.rowsFor(*state().client), state().client->id(), m_fields.fullName() });
}

void ContactPageClientActionBloc::reload()
{
    add(reloadEvent());
}

ContactPageClientActionLoadEvent ContactPageClientActionBloc::reloadEvent() const
{
    // The first two values are the save button's flag and the CRM flag, in that order. A reload
    // starts with the button off, and the next edit works it out afresh.
    ContactPageClientActionLoadEvent event { true, true, std::nullopt, std::nullopt };
    // A client that was never saved has no id to read it by: it starts again from its template.
    if (!m_clientId)
        event.client = m_args.client();
    return event;
}

void ContactPageClientActionBloc::onInternetOnline()
{
    AbstractEventsBloc::onInternetOnline();
    // Before start() there are neither arguments nor an id to load with. When the form is running,
    // the texts typed so far survive this reload, since follow() keeps existing rows.
    if (isClosed() || !m_started)
        return;
    add(reloadEvent());
}

QCoro::Task<> ContactPageClientActionBloc::close()
{
    log.d(this, QStringLiteral("close"));
    co_await AbstractEventsBloc::close();
}

ClientFormView ContactPageClientActionBloc::form() const
{
    ClientFormView view;
    view.fullName = m_fields.fullName();
    view.fullNameError = m_fields.fullNameError();
    // Without a client the view gets the name and no sections at all.
    if (!state().client)
        return view;
    const ClientContacts &c = state().client->contactDirections();
    // This order sets the order of the sections on the page and matches the one in which rowsFor()
    // sends the rows.
    const std::pair<ClientContactType, const QList<ClientContact> *> kinds[] = {
        { ClientContactType::phone, &c.phones() },
        { ClientContactType::email, &c.emails() },
        { ClientContactType::messenger, &c.messengers() },
    };
    for (const auto &[type, list] : kinds) {
        ClientFormSection section;
        section.type = enumName(type);
        // Counts the directions in the state, so a removed direction makes room for a new one as
        // soon as its event is handled.
        section.canAdd = list->size() < Client::maxContactsPerType;
        section.addText = ClientContactTypeTexts::addButtonText(type);
        section.limitText = ClientContactTypeTexts::toManyContactsText(type);
        for (const ClientContact &contact : *list) {
            ClientFormRow row;
            row.contactId = contact.id();
            row.label = contact.name().toLower();
            row.hint = ClientContactTypeTexts::contactHitText(type);
            row.icon = iconOf(type);
            const std::optional<TextFieldData> field = m_fields.row(contact.id());
            // The typed text wins over the stored value. The fallback covers a direction whose row
            // is already removed while the state still lists it.
            row.text = field ? field->text() : contact.value();
            row.error = m_fields.errorOf(contact.id());
            row.isNew = !contact.atId().has_value();
            section.rows.append(row);
        }
        view.sections.append(section);
    }
    return view;
}

void ContactPageClientActionBloc::publish(
    Emitter<ContactPageClientActionState> &out, ContactPageClientActionState next)
{
    // Compared before the state goes out, because afterwards state() may already be the new one.
    const bool isNew = !(next == state());
    // The rows have to exist before the state goes out: its change signal makes the view read
    // form().
    if (next.client && next.status == ContactPageClientActionState::Status::loaded)
        m_fields.follow(*next.client);
    out(next);
    // An equal state must not repeat its alert.
    if (!isNew)
        return;
    if (next.status == ContactPageClientActionState::Status::error)
        Q_EMIT alert(next.message);
    else if (next.isLoaded() && next.isPhonesFull && m_args.isAdd())
        Q_EMIT alert(ClientContactTypeTexts::toManyContactsText(ClientContactType::phone));
}

void ContactPageClientActionBloc::applySaveButtonRule(bool forced)
{
    if (!state().isLoaded())
        return;
    const bool disabled = m_fields.saveDisabled(*state().client, forced);
    // An event is added only when the flag really changes, so typing in a form that stays valid
    // adds none.
    if (disabled != state().isDisabledSaveBtn)
        add(ContactPageClientActionDisabledSaveBtnEvent { disabled });
}

QCoro::Task<> ContactPageClientActionBloc::onLoad(
    ContactPageClientActionLoadEvent event, Emitter<ContactPageClientActionState> out)
{
    log.d(this, QStringLiteral(" _onContactPageClientActionLoadedEvent"));
    publish(out, ContactPageClientActionState::loading());
    try {
        Client client;
        // A template needs no request. Otherwise the client is read by its id, and a missing id
        // ends in the catch below like a failed request.
        if (event.client) {
            client = *event.client;
        } else {
            if (!m_clientId)
                throw std::runtime_error("The client is not saved yet");
            const QString id = QString::number(*m_clientId);
            client = co_await m_c.gateway->getClientById(id);
            // The handler may have been ended while the request ran; its result must then no
            // longer reach the state.
            if (out.isDone())
                co_return;
        }
        // Counted before the contact is added: with one phone fewer than the maximum the new one
        // still fits, and the flag stays false although the list is now full.
        const bool isPhonesFull = client.contactDirections().phones().size() >= Client::maxContactsPerType;
        if (event.contact)
            client = Client::addNewContact(client, *event.contact, event.contact->type());
        publish(out,
            ContactPageClientActionState::loaded(
                event.crmIntegrationExists, event.isDisabledSaveBtn, isPhonesFull, client));
    } catch (const std::exception &e) {
        // A failure that arrives after the handler has ended is dropped, with neither a log entry
        // nor an alert.
        if (out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onContactPageClientActionLoadEvent"), LogError::withStack(e));
        publish(out, ContactPageClientActionState::error(failureText(e)));
    }
}

QCoro::Task<> ContactPageClientActionBloc::onSave(
    ContactPageClientActionSaveEvent event, Emitter<ContactPageClientActionState> out)
{
    log.d(this, QStringLiteral("_onContactPageClientActionSaveEvent"));
    publish(out, ContactPageClientActionState::loading());
    try {
        const Client saved = co_await m_c.gateway->saveClient(event.fields, event.id, event.fullName);
        if (out.isDone())
            co_return;
        // The saved state goes out before afterSave(), which schedules the closing of the page.
        publish(out, ContactPageClientActionState::saved(saved));
        afterSave(saved);
    } catch (const std::exception &e) {
        if (out.isDone())
            co_return;
        log.e(this, QStringLiteral("_onContactPageClientActionSaveEvent"), LogError::withStack(e));
        publish(out, ContactPageClientActionState::error(failureText(e)));
    }
}

void ContactPageClientActionBloc::onRemoveDirection(
    ContactPageClientActionRemoveDirectionEvent event, Emitter<ContactPageClientActionState> out)
{
    log.d(this, QStringLiteral("_onContactPageClientActionRemoveDirectionEvent"));
    // The state may have changed since the event was added, for example to loading by a reload,
    // and the client is read through its optional below.
    if (!state().isLoaded())
        return;
    const Client &client = *state().client;
    publish(out,
        state().copyWith(client.copyWith(
            ClientContacts::removeDirection(client.contactDirections(), event.type, event.id))));
}

void ContactPageClientActionBloc::onAddNewDirection(
    ContactPageClientActionAddNewDirectionEvent event, Emitter<ContactPageClientActionState> out)
{
    log.d(this, QStringLiteral(" _onContactPageClientActionAddNewDirectionEvent"));
    if (!state().isLoaded())
        return;
    const Client &client = *state().client;
    QList<ClientContact> phones = client.contactDirections().phones();
    QList<ClientContact> emails = client.contactDirections().emails();
    QList<ClientContact> messengers = client.contactDirections().messengers();
    // Types other than phone and e-mail end up among the messengers; addRow() lets through only
    // the three types it knows by name.
    if (event.contact.type() == ClientContactType::phone)
        phones.append(event.contact);
    else if (event.contact.type() == ClientContactType::email)
        emails.append(event.contact);
    else
        messengers.append(event.contact);
    publish(out, state().copyWith(client.copyWith(ClientContacts(phones, emails, messengers))));
}

void ContactPageClientActionBloc::onDisabledSaveBtn(
    ContactPageClientActionDisabledSaveBtnEvent event, Emitter<ContactPageClientActionState> out)
{
    log.d(this, QStringLiteral(" _onContactPageClientActionDisabledSaveBtnEvent"));
    if (!state().isLoaded())
        return;
    publish(out, state().copyWith(*state().client, event.isDisabled));
}

// Spreads the saved name to the calls and the telephony data, then works out how many pages to
// close.
void ContactPageClientActionBloc::afterSave(const Client &saved)
{
    const std::optional<QString> number = m_args.number();
    const QString cleared = number ? TransformerHelper::clearedPhoneNumber(*number) : QString();
    if (m_c.voip)
        m_c.voip->add(SetClientNameToCallVoIPEvent { cleared, saved.fullName() });
    QObject *caller = m_args.callerBloc();
    int pagesToClose = 1;
    if (caller) {
        // Only the call page passes the VoIP bloc itself as the caller. The entry is read and
        // written under the number as it was given, not the cleared one, so both hit the same key.
        if (caller == m_c.voip.data() && number && m_c.telephonyData) {
            const TelephonyData entry = m_c.telephonyData->getTelephonyData(*number);
            m_c.telephonyData->setTelephonyData(*number,
                entry.copyWith(saved.fullName(),
                    TelephonyData::Changes {
                        .contactId = saved.id(), .organizations = saved.organizations().getNames() }));
        }
        const bool fromChat = isCallerOfClass(caller, "qv::MessengerDialogChatBloc")
            || isCallerOfClass(caller, "qv::SMSMessengerDialogChatBloc");
        // An add closes the form and the page below it, as does a create opened from a caller that
        // is not a chat. An edit, a create from a chat, a form opened by the contact book and a
        // form without a caller close just the form.
        if (!isCallerOfClass(caller, "qv::ContactBookBloc")
            && (m_args.isAdd() || (m_args.isCreate() && !fromChat)))
            pagesToClose = 2;
    }
    QPointer<AppNavigator> navigator = m_c.navigator;
    if (!navigator)
        return;
    // After the frame, as the form's own page closes: the form first, then the page below it.
    QTimer::singleShot(0, navigator, [navigator, pagesToClose] {
        // Both tests are repeated on each turn, since a pop may leave nothing more to pop or take
        // the navigator away. The result true is what whenClientSaved() waits for, on the form and
        // on a picker below it.
        for (int i = 0; i < pagesToClose && navigator && navigator->canPop(); ++i)
            navigator->pop(true);
    });
}

} // namespace qv
