/*
 * Turns an employee or a client into the ordered rows of a contact page. Each row carries a
 * shortened text for display beside the whole value used for dialling and copying, and a kind
 * string that decides what may be done with it. rows() builds the list afresh at each call, and
 * callers find a row by its index, so the order must depend on nothing but the args.
 */
#include "bloc/contact_page/contact_page_args.h"

#include "services/helpers/str_helper.h"
#include "services/helpers/transformer_helper.h"

#include <QCoreApplication>

namespace qv {

namespace {

/// How much of a value fits on a row of a window at least 400 wide.
constexpr int kContactLength = 40;
constexpr int kExtensionLength = 42;

// Free functions have no QObject::tr, so the context "qv" is named here. A text without a
// translation comes back unchanged.
QString tr(const char *text)
{
    return QCoreApplication::translate("qv", text);
}

// The dots come on top of the limit: 41 characters become 40 plus "...", 43 in all, while 40
// characters stay whole.
QString cut(const QString &value)
{
    return value.size() > kContactLength ? value.left(kContactLength) + QStringLiteral("...") : value;
}

ContactPageRow employeeRow(const EmployeeContact &contact)
{
    ContactPageRow row;
    // Set before the switch so that a type outside the listed cases still keeps its value; each
    // listed case replaces the whole row, including this field.
    row.value = contact.direction();
    switch (contact.type()) {
    case EmployeeContactType::sip:
        row = { QStringLiteral("\ue0bb"), tr("SIP"), {}, contact.direction(), QStringLiteral("sip") };
        break;
    case EmployeeContactType::outerSip:
        row = { QStringLiteral("\ue61d"), tr("EXTERNAL SIP"), {}, contact.direction(),
            QStringLiteral("outerSip") };
        break;
    case EmployeeContactType::phone:
        row = { QStringLiteral("\ue0cd"), tr("PHONE"), {}, contact.direction(), QStringLiteral("phone") };
        break;
    case EmployeeContactType::unknown:
        row = { QStringLiteral("\ue8fd"), tr("UNKNOWN"), {}, contact.direction(), QStringLiteral("unknown") };
        break;
    }
    // Filled after the switch, because the cases leave `shown` empty. Formatting comes before
    // cutting, so the limit counts the characters the user sees.
    row.shown = cut(contact.type() == EmployeeContactType::phone
            ? TransformerHelper::prettyDirectionTransformer(contact.direction())
            : contact.direction());
    return row;
}

ContactPageRow clientRow(const ClientContact &contact)
{
    ContactPageRow row;
    row.value = contact.value();
    // The contact's own name is the translation key, so it is looked up as spelled and put in
    // capitals only afterwards. The temporary UTF-8 bytes live until the end of the statement,
    // long enough for the call.
    row.title = tr(contact.name().toUtf8().constData()).toUpper();
    switch (contact.type()) {
    case ClientContactType::phone:
        row.icon = QStringLiteral("\ue0cd");
        row.kind = QStringLiteral("phone");
        break;
    case ClientContactType::email:
        row.icon = QStringLiteral("\ue0e6");
        row.kind = QStringLiteral("email");
        break;
    case ClientContactType::messenger:
        row.icon = QStringLiteral("\ue0b7");
        row.kind = QStringLiteral("messenger");
        break;
    case ClientContactType::unknown:
        row.icon = QStringLiteral("\ue8fd");
        row.kind = QStringLiteral("unknown");
        break;
    }
    row.shown = cut(contact.type() == ClientContactType::phone
            ? TransformerHelper::prettyDirectionTransformer(contact.value())
            : contact.value());
    return row;
}

} // namespace

QString ContactPageArgs::title() const
{
    // Transfer is tested first, so it wins if both modes are set.
    if (m_isTransferCall)
        return QStringLiteral("Transfer to");
    if (m_isNewCall)
        return QStringLiteral("New call");
    return QStringLiteral("Contact Info");
}

// Without status data the answer is false: unknown presence does not count as offline.
bool ContactPageArgs::isOffline() const
{
    return m_employee.statusData() && m_employee.statusData()->type() == StatusDataType::offline;
}

QList<ContactPageRow> ContactPageArgs::rows() const
{
    QList<ContactPageRow> rows;
    // The extension row is added unconditionally, so index 0 is the extension even when its value
    // is empty.
    rows.append({ QStringLiteral("\ue400"), QStringLiteral("EXT. NUMBER"),
        StrHelper::ellipsis(kExtensionLength, m_employee.extensionNumber()), m_employee.extensionNumber(),
        QStringLiteral("ext") });
    for (const EmployeeContact &contact :
        m_employee.directions().main() + m_employee.directions().additional())
        rows.append(employeeRow(contact));
    if (!m_employee.email().isEmpty())
        rows.append({ QStringLiteral("\ue0e6"), QStringLiteral("EMAIL"),
            StrHelper::ellipsis(kContactLength, m_employee.email()), m_employee.email(),
            QStringLiteral("email") });
    return rows;
}

bool ContactPageArgs::canDial(const ContactPageRow &row) const
{
    // The agent neither calls nor transfers a call to themselves, whatever the mode.
    if (m_isCurrentUser || row.kind == u"email")
        return false;
    // The extension can be dialled in every mode, and a transfer or a new call accepts any number
    // left at this point. An "unknown" row is therefore dialled during a transfer but not when the
    // page was opened from its own tab.
    if (row.kind == u"ext" || m_isTransferCall || m_isNewCall)
        return true;
    return row.kind != u"unknown";
}

QList<ContactPageRow> ContactPageClientArgs::rows() const
{
    QList<ContactPageRow> rows;
    const ClientContacts &c = m_client.contactDirections();
    // Phones come first, then e-mails, then messengers; a tapped index counts through this joined
    // list.
    for (const ClientContact &contact : c.phones() + c.emails() + c.messengers())
        rows.append(clientRow(contact));
    return rows;
}

} // namespace qv
