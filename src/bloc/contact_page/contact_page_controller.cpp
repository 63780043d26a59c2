/*
 * Carries out the actions of the colleague's and the client's contact pages: calling,
 * transferring, copying, opening links, editing and deleting. Row actions rebuild the rows from
 * the args and check the index before using it. Outcomes leave as signals for messages and links,
 * as events added to the VoIP bloc, or as navigator moves. Any collaborator may be null and is
 * tested before use. Deleting is the one asynchronous action, and m_removing keeps a second one
 * from starting while it runs.
 */
#include "bloc/contact_page/contact_page_controller.h"

#include "app/app_logs.h"
#include "app/app_routes.h"
#include "bloc/contact_page/contact_page_routes.h"
#include "bloc/contact_page_client_action/contact_page_client_action_routes.h"
#include "bloc/inside_info/inside_info_routes.h"
#include "bloc/inside_info_crm/customer_link.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/telephony_data_store_repository.h"
#include "services/helpers/check_helper.h"
#include "services/helpers/transformer_helper.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <stdexcept>

namespace qv {

namespace {

/// A number as the call page dials it: a SIP login as it is, a phone number cleared.
QString dialled(const QString &value)
{
    return checkNumberIsSip(value) ? value : TransformerHelper::clearedPhoneNumber(value);
}

} // namespace

ContactPageController::ContactPageController(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
{ }

ContactPageController::~ContactPageController() = default;

// Emits the alert itself, so a caller only has to return on true. The limit is inclusive: with
// maxCalls calls present, one more is refused. Without a VoIP bloc the answer is false, so callers
// test for the bloc separately.
bool ContactPageController::tooManyCalls()
{
    if (m_c.voip && m_c.voip->state().callsCount() >= maxCalls) {
        Q_EMIT alert(tr("You have reached maximum active calls"));
        return true;
    }
    return false;
}

void ContactPageController::tapEmployeeRow(const ContactPageArgs &args, int index)
{
    const QList<ContactPageRow> rows = args.rows();
    if (index < 0 || index >= rows.size())
        return;
    const ContactPageRow &row = rows[index];
    if (row.kind == u"email") {
        // An empty result means the link was not accepted; here the tap then does nothing, whereas
        // tapClientRow() tells the user.
        if (const QString link = customerLink(QStringLiteral("mailto:") + row.value); !link.isEmpty())
            Q_EMIT openLink(link);
        return;
    }
    if (args.canDial(row))
        dialEmployee(args, row.value);
}

void ContactPageController::dialEmployee(const ContactPageArgs &args, const QString &number)
{
    if (!m_c.voip)
        return;
    // Handled before the call limit, because a transfer passes on the current call and adds none;
    // it must still work when the limit is reached.
    if (args.isTransferCall()) {
        m_c.voip->add(BlindTransferVoipEvent { number });
        Q_EMIT info(tr("Transfer to ") + number);
        // Closes up to two pages, stopping early when the navigator has nothing left to pop.
        for (int i = 0; i < 2 && m_c.navigator && m_c.navigator->canPop(); ++i)
            m_c.navigator->pop();
        return;
    }
    if (tooManyCalls())
        return;
    m_c.voip->add(CallTheNumberVoipEvent { number, QString(), ExtendedCallTypes::outgoing });
    // A book opened for a new call closes along with the contact page; otherwise just the contact
    // page closes and the book stays.
    const int pages = args.isNewCall() ? 2 : 1;
    for (int i = 0; i < pages && m_c.navigator && m_c.navigator->canPop(); ++i)
        m_c.navigator->pop();
}

void ContactPageController::copyEmployeeRow(const ContactPageArgs &args, int index)
{
    const QList<ContactPageRow> rows = args.rows();
    if (index < 0 || index >= rows.size())
        return;
    const ContactPageRow &row = rows[index];
    // Only the extension is cleared of formatting before copying; SIP, phone and unknown rows are
    // copied exactly as stored.
    if (row.kind == u"email")
        copy(row.value, tr("Email copied to clipboard"));
    else if (row.kind == u"ext")
        copy(TransformerHelper::clearedPhoneNumber(row.value), tr("Number copied to clipboard"));
    else
        copy(row.value, tr("Number copied to clipboard"));
}

void ContactPageController::sendSms(const ContactPageClientArgs &args)
{
    // This test also guards the dereference of mainContact() below: a client with a phone has a
    // main contact, and since phones come before e-mails, that contact is a phone.
    if (!args.hasPhone()) {
        Q_EMIT alert(tr("Contact has no number"));
        return;
    }
    if (m_c.navigator)
        m_c.navigator->push(AppRoutes::smsMessengerDialogChat,
            { { QStringLiteral("phone"), args.client().mainContact()->value() },
                { QStringLiteral("googleClientId"), args.client().googleClientId().value_or(QString()) } });
}

void ContactPageController::callClient(const ContactPageClientArgs &args)
{
    if (!args.hasPhone()) {
        Q_EMIT alert(tr("Contact has no number"));
        return;
    }
    callClientNumber(args.client(), args.client().mainContact()->value());
}

void ContactPageController::callClientNumber(const Client &client, const QString &number)
{
    // The limit is checked first so that its alert is shown. Both tests come before the push, so
    // no call page opens for a call that was not started.
    if (tooManyCalls() || !m_c.voip)
        return;
    // The event gets the number as stored, while the call page gets the form from dialled(): a SIP
    // login unchanged, a phone number cleared.
    m_c.voip->add(CallClientVoipEvent { client, ExtendedCallTypes::outgoing, number });
    if (m_c.navigator)
        m_c.navigator->push(AppRoutes::call, { { QStringLiteral("number"), dialled(number) } });
}

void ContactPageController::openVisitorInfo(const ContactPageClientArgs &args)
{
    // hasClientId() is true only for a present, non-empty id, which is what allows
    // googleClientId() to be dereferenced below.
    if (!args.hasClientId() || !m_c.navigator)
        return;
    const Client &client = args.client();
    const std::optional<ClientContact> main = client.mainContact();
    // Passed on as optionals, so a client without a contact or a saved id is distinct from one
    // with an empty value.
    const std::optional<QString> number = main ? std::optional<QString>(main->value()) : std::nullopt;
    const std::optional<QString> id
        = client.id() ? std::optional<QString>(QString::number(*client.id())) : std::nullopt;
    openInsideInfo(*m_c.navigator,
        InsideInfoArgs(*client.googleClientId(), number, id, client.leadId(), client.externalId()));
}

void ContactPageController::tapClientRow(const ContactPageClientArgs &args, int index)
{
    const QList<ContactPageRow> rows = args.rows();
    if (index < 0 || index >= rows.size())
        return;
    const ContactPageRow &row = rows[index];
    if (row.kind == u"phone") {
        callClientNumber(args.client(), row.value);
        return;
    }
    // The client's card holds what customers wrote: only web and mail links are opened.
    const QString link
        = customerLink(row.kind == u"email" ? QStringLiteral("mailto:") + row.value : row.value);
    if (link.isEmpty())
        Q_EMIT alert(tr("Could not launch ") + row.value);
    else
        Q_EMIT openLink(link);
}

void ContactPageController::copyClientRow(const ContactPageClientArgs &args, int index)
{
    const QList<ContactPageRow> rows = args.rows();
    if (index < 0 || index >= rows.size())
        return;
    const ContactPageRow &row = rows[index];
    // Copying does not go through customerLink(), so a value that cannot be opened by tapping can
    // still be copied.
    if (row.kind == u"phone")
        copy(TransformerHelper::clearedPhoneNumber(row.value), tr("Number copied to clipboard"));
    else if (row.kind == u"email")
        copy(row.value, tr("Email copied to clipboard"));
    else if (row.kind == u"messenger")
        copy(row.value, tr("Link copied to clipboard"));
    else
        copy(row.value, tr("Contact copied to clipboard"));
}

void ContactPageController::editClient(const ContactPageClientArgs &args)
{
    // The action page is given the client by its id, so an unsaved client cannot be edited.
    if (!m_c.navigator || !args.client().id())
        return;
    openContactPageClientAction(*m_c.navigator,
        ContactPageClientActionArgs::edit(args.crmIntegrationExists(), false, nullptr, *args.client().id()));
}

void ContactPageController::removeClient(const ContactPageClientArgs &args)
{
    if (!args.client().id() || m_removing)
        return;
    // The coroutine runs at once up to its first suspension, so m_removing is already set when
    // this call returns and a quick second tap is ignored.
    QCoro::connect(remove(*args.client().id()), this, [] {});
}

QCoro::Task<> ContactPageController::remove(qint64 id)
{
    // The page may be closed and the controller destroyed while the request is pending; this
    // pointer, held in the coroutine's own frame, then becomes null.
    QPointer<ContactPageController> self(this);
    m_removing = true;
    Q_EMIT removingChanged();
    bool removed = false;
    QString failure;
    try {
        // Throwing sends a missing gateway down the same path as a failed request: logged,
        // alerted, and with the flag reset.
        if (!m_c.gateway)
            throw std::runtime_error("The mini-CRM is not available");
        const QString key = QString::number(id);
        co_await m_c.gateway->removeClient(key);
        removed = true;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Must stay ahead of every use of a member after the await, including the reset of m_removing,
    // since `this` may no longer exist.
    if (!self)
        co_return;
    // Reset on success and failure alike, before any message, so a failed deletion can be tried
    // again.
    m_removing = false;
    Q_EMIT removingChanged();
    if (!removed) {
        log.e("ContactPageController", QStringLiteral("removeClient"), LogError(failure));
        Q_EMIT alert(tr("Failed to delete contact"));
        co_return;
    }
    // Reached only after a successful removal; a failure leaves the stored telephony data and the
    // open pages as they were.
    if (m_c.telephonyData)
        m_c.telephonyData->clear();
    Q_EMIT info(tr("Contact deleted"));
    if (!m_c.navigator)
        co_return;
    // The client's page closes first, telling its opener which client has gone.
    m_c.navigator->pop(clientRemovedResult(id));
    // The first pop hands its result to the opener, so it cannot be merged into this call, which
    // then closes whatever pages remain above the first.
    m_c.navigator->popToFirst();
}

void ContactPageController::copy(const QString &text, const QString &message)
{
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    Q_EMIT info(message);
}

} // namespace qv
