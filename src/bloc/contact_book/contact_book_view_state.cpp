/*
 * Flattens the contact-book state variant into one plain value that QML can read. from() picks its
 * branch by the alternative the variant holds, copies the loaded fields, and builds the rows
 * through employeeItem() and clientItem(), with presenceColor() giving each employee's status its
 * colour. Optional values become plain ones on the way, so the error texts travel with separate
 * flags. The results depend on the arguments alone; nothing is kept between calls.
 */
#include "bloc/contact_book/contact_book_view_state.h"

#include "services/helpers/transformer_helper.h"

namespace qv {

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a status type is added. Until it gets a case of its own, such a type falls through to the
// same grey as uncertain.
QColor ContactBookViewState::presenceColor(StatusDataType type)
{
    switch (type) {
    case StatusDataType::online:
    case StatusDataType::speaking:
        return QColor(0xFF4BAE50);
    case StatusDataType::offline:
        return QColor(0xFFEB5757);
    case StatusDataType::doNotDisturb:
        return QColor(0xFFF2934A);
    case StatusDataType::uncertain:
        break;
    }
    return QColor(0xFF979797);
}

ContactBookEmployeeItem ContactBookViewState::employeeItem(
    const Employee &employee, const QString &ownExtension)
{
    ContactBookEmployeeItem item;
    item.fio = employee.fio();
    item.email = employee.email();
    item.extensionNumber = employee.extensionNumber();
    item.veskId = employee.veskId().value_or(QString());
    item.isCurrentUser = employee.isCurrentUser();
    item.isOwn = ownExtension == employee.extensionNumber() || employee.isCurrentUser();
    const std::optional<StatusData> &status = employee.statusData();
    item.hasStatus = status.has_value();
    // Missing status data is treated as offline for the badge alone; the lines below test `status`
    // again wherever "unknown" and "offline" must differ. An employee without status data gets
    // badgeType 1 but a transparent colour and an empty title.
    const StatusDataType type = status ? status->type() : StatusDataType::offline;
    item.badgeType = int(type);
    item.isDoNotDisturb = type == StatusDataType::doNotDisturb;
    item.presenceColor = status ? presenceColor(type) : QColor(Qt::transparent);
    item.statusTitle = status ? status->title().value_or(QString()) : QString();
    // Offline disables the row only when the status was really reported. A colleague without
    // status data can still be called, although the badge shows offline.
    item.isDisabled = item.isOwn || (status && type == StatusDataType::offline);
    return item;
}

ContactBookClientItem ContactBookViewState::clientItem(const Client &client)
{
    ContactBookClientItem item;
    item.id = client.id() ? double(*client.id()) : 0;
    item.fullName = client.fullName();
    item.title = TransformerHelper::prettyDirectionTransformer(client.fullName());
    const std::optional<ClientContact> main = client.mainContact();
    item.mainContact = main ? TransformerHelper::prettyDirectionTransformer(main->value()) : QString();
    const std::optional<ClientContact> phone = client.getMainPhone();
    // Unlike mainContact, this stays unformatted, as the client's data holds it.
    item.firstPhone = phone ? phone->value() : QString();
    item.googleClientId = client.googleClientId().value_or(QString());
    item.hasPhone = client.hasPhone();
    item.hasMainContact = client.hasMainContact();
    item.isImportedFromPhone = client.isImportedFromPhone();
    return item;
}

ContactBookViewState ContactBookViewState::from(const ContactBookState &state)
{
    ContactBookViewState view;
    // The defaults of the view already describe loading: status loading, no rows, and
    // noEmployeesAtAll true.
    if (std::holds_alternative<ContactBookLoadingState>(state))
        return view;
    if (const auto *error = std::get_if<ContactBookErrorState>(&state)) {
        view.status = Status::error;
        view.message = error->message;
        return view;
    }
    // std::get throws if the variant holds anything else, so a new alternative of ContactBookState
    // needs its own branch above this line.
    const auto &loaded = std::get<ContactBookLoadedState>(state);
    view.status = Status::loaded;
    view.extensionNumber = loaded.extensionNumber;
    view.host = loaded.host;
    view.search = loaded.search;
    view.onlyOnline = loaded.onlyOnline;
    view.onlyDepartments = QStringList(loaded.onlyDepartments.begin(), loaded.onlyDepartments.end());
    // A QSet has no stable order. Sorting makes equal sets give equal lists, which the defaulted
    // operator== of the view relies on.
    view.onlyDepartments.sort();
    view.crmIntegrationExists = loaded.crmIntegrationExists;
    view.currentMainTabIndex = loaded.currentMainTabIndex;
    view.currentClientsSubTabIndex = loaded.currentClientsSubTabIndex;
    view.employeesError = loaded.employeesError.value_or(QString());
    view.departmentsError = loaded.departmentsError.value_or(QString());
    view.clientsError = loaded.clientsError.value_or(QString());
    // The flags keep apart what value_or merges: no error at all, and an error whose text is
    // empty.
    view.hasEmployeesError = loaded.employeesError.has_value();
    view.hasDepartmentsError = loaded.departmentsError.has_value();
    view.hasClientsError = loaded.clientsError.has_value();
    const ContactBook &book = loaded.contactBook;
    for (const Employee &employee : loaded.filteredEmployees())
        view.employees.push_back(employeeItem(employee, loaded.extensionNumber));
    // Taken from the unfiltered book, so a search that matches nobody leaves this false while
    // `employees` is empty.
    view.noEmployeesAtAll = book.employees().isEmpty();
    // These rows follow the search text and always carry isChosen false; the choice is marked in
    // allDepartments, which ignores the search.
    for (const Department &department : loaded.filteredDepartments())
        view.departments.push_back(
            { department.id(), department.name(), department.extensionNumber(), false });
    for (const Department &department : book.departments()) {
        view.allDepartments.push_back({ department.id(), department.name(), department.extensionNumber(),
            loaded.onlyDepartments.contains(department.id()) });
    }
    // "none" shares the set with the department ids, so it also appears in view.onlyDepartments.
    view.noDepartmentChosen = loaded.onlyDepartments.contains(QStringLiteral("none"));
    view.clients.reserve(book.clients().clients().size());
    for (const Client &client : book.clients().clients())
        view.clients.push_back(clientItem(client));
    view.clientsTotal = double(book.clients().totalItems());
    // With current page 1 and next page 2 there is more to load; with both at 2 there is not.
    view.hasNextPage = book.clients().currentPage() < book.clients().nextPage();
    return view;
}

} // namespace qv
