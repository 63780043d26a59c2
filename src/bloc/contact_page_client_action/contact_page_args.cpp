/*
 * Builds the arguments of the client form in one of three kinds and answers questions about them
 * by kind. Each factory fills just the fields its kind uses and leaves the others empty, so the
 * accessors and the comparison first look at the kind. A new field therefore has to be considered
 * in the factories, in the accessors and in the comparison.
 */
#include "bloc/contact_page_client_action/contact_page_args.h"

namespace qv {

ContactPageClientActionArgs ContactPageClientActionArgs::create(
    bool crmIntegrationExists, bool isDisabledSaveBtn, QObject *callerBloc, Client client)
{
    ContactPageClientActionArgs args;
    args.m_kind = Kind::create;
    args.m_crmIntegrationExists = crmIntegrationExists;
    args.m_isDisabledSaveBtn = isDisabledSaveBtn;
    args.m_callerBloc = callerBloc;
    args.m_client = std::move(client);
    return args;
}

ContactPageClientActionArgs ContactPageClientActionArgs::edit(bool crmIntegrationExists,
    bool isDisabledSaveBtn, QObject *callerBloc, qint64 id, std::optional<QString> number)
{
    ContactPageClientActionArgs args;
    args.m_kind = Kind::edit;
    args.m_crmIntegrationExists = crmIntegrationExists;
    args.m_isDisabledSaveBtn = isDisabledSaveBtn;
    args.m_callerBloc = callerBloc;
    args.m_id = id;
    // Only an edit stores its number here; an add derives it from the contact, so the two cannot
    // differ.
    args.m_number = std::move(number);
    return args;
}

ContactPageClientActionArgs ContactPageClientActionArgs::add(
    bool crmIntegrationExists, bool isDisabledSaveBtn, QObject *callerBloc, qint64 id, ClientContact contact)
{
    ContactPageClientActionArgs args;
    args.m_kind = Kind::add;
    args.m_crmIntegrationExists = crmIntegrationExists;
    args.m_isDisabledSaveBtn = isDisabledSaveBtn;
    args.m_callerBloc = callerBloc;
    args.m_id = id;
    args.m_contact = std::move(contact);
    return args;
}

std::optional<qint64> ContactPageClientActionArgs::id() const
{
    // Default-built arguments are also of this kind but hold no client, hence the test before
    // reading its id.
    if (m_kind == Kind::create)
        return m_client ? m_client->id() : std::nullopt;
    return m_id;
}

std::optional<QString> ContactPageClientActionArgs::number() const
{
    switch (m_kind) {
    case Kind::create:
        return std::nullopt;
    case Kind::edit:
        return m_number;
    case Kind::add:
        // Arguments of this kind without a contact give no number instead of reading an empty
        // optional.
        return m_contact ? std::optional<QString>(m_contact->value()) : std::nullopt;
    }
    return std::nullopt;
}

bool ContactPageClientActionArgs::operator==(const ContactPageClientActionArgs &other) const
{
    // The caller is compared as a pointer: two pages with equal data still make different
    // arguments.
    if (m_kind != other.m_kind || m_crmIntegrationExists != other.m_crmIntegrationExists
        || m_isDisabledSaveBtn != other.m_isDisabledSaveBtn || m_callerBloc != other.m_callerBloc)
        return false;
    switch (m_kind) {
    case Kind::create:
        return m_client == other.m_client;
    case Kind::edit:
        // The number does not count: edits of client 7 opened for two different numbers are equal
        // when the flags and the caller match.
        return m_id == other.m_id;
    case Kind::add:
        return m_id == other.m_id && m_contact == other.m_contact && m_client == other.m_client;
    }
    return false;
}

} // namespace qv
