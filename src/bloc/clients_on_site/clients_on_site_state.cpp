/*
 * Builds the visitors page's states and converts each visitor record into a row to draw. The
 * records are kept as they came, and the rows are made anew each time visitors() is read.
 */
#include "bloc/clients_on_site/clients_on_site_state.h"

#include "services/helpers/transformer_helper.h"

namespace qv {

ClientOnSiteRow ClientOnSiteRow::fromVisitor(const ClientOnSite &visitor)
{
    ClientOnSiteRow row;
    row.title = visitor.getClientTitle();
    row.name = visitor.name();
    row.clearedNumber = visitor.getClearedPhoneNumber();
    // A visitor without a number has no last digit to pick a picture by: the record's own
    // default picture stands in.
    const QChar last = row.clearedNumber.isEmpty() ? QChar() : row.clearedNumber.back();
    // A cleared number ending in 7 gives user_7.svg. The null character used for an empty number
    // is not a digit, so it takes the fallback too.
    row.picture
        = last.isDigit() ? QStringLiteral("assets/images/user/user_%1.svg").arg(last) : visitor.avatar();
    row.currentPage = visitor.currentPage();
    row.duration = visitor.getDuration();
    row.number = visitor.userfield();
    row.clientId = visitor.clientId();
    // The id becomes a double, the number type of QML's JavaScript, with -1 standing for no
    // contact.
    row.contactId = visitor.qvrtaContactId() ? double(*visitor.qvrtaContactId()) : -1.0;
    return row;
}

ClientsOnSiteState ClientsOnSiteState::loaded(QList<ClientOnSite> list, std::optional<User> user)
{
    ClientsOnSiteState state;
    state.status = Status::loaded;
    state.list = std::move(list);
    state.user = std::move(user);
    return state;
}

ClientsOnSiteState ClientsOnSiteState::failed(QString error)
{
    ClientsOnSiteState state;
    state.status = Status::error;
    state.error = std::move(error);
    return state;
}

QList<ClientOnSiteRow> ClientsOnSiteState::visitors() const
{
    QList<ClientOnSiteRow> rows;
    rows.reserve(list.size());
    for (const ClientOnSite &visitor : list)
        rows.append(ClientOnSiteRow::fromVisitor(visitor));
    return rows;
}

bool ClientsOnSiteState::operator==(const ClientsOnSiteState &other) const
{
    if (status != other.status)
        return false;
    // Lists and users matter only when both states are loaded; two failed states are equal
    // whatever their error texts.
    return status != Status::loaded || (list == other.list && user == other.user);
}

} // namespace qv
