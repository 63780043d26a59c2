#pragma once

#include "models/contact_book/contact_book.h"
#include "models/user.h"
#include "models/value_producer.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace qv {

/// Where the clients tab takes its clients from; this platform has no device phone book.
enum class ContactSource { crmContacts, phonebookContacts };

/// The contact book before its first load.
struct ContactBookLoadingState
{
    bool operator==(const ContactBookLoadingState &) const = default;
};

/// A load or a search failed; `message` is the failure's text.
struct ContactBookErrorState
{
    QString message;
    bool operator==(const ContactBookErrorState &) const = default;
};

/// The contact book as the screens show it, with the employee filters, the common search
/// text, the selected tabs and the error text of each part.
struct ContactBookLoadedState
{
    QString extensionNumber;
    QString host;
    ContactBook contactBook;
    bool onlyOnline = true;
    QSet<QString> onlyDepartments;
    QString search;
    bool crmIntegrationExists = false;
    QList<Client> phonebookClients;
    std::optional<bool> isContactsAllowed;
    User user;
    int currentMainTabIndex = 0;
    int currentClientsSubTabIndex = 0;
    bool hasNextPhonebookClientsPage = true;
    std::optional<QString> employeesError;
    std::optional<QString> departmentsError;
    std::optional<QString> clientsError;

    /// copyWith inputs: an omitted input keeps the field; the producers (optional fields)
    /// replace it with their answer, so they can clear it.
    struct Changes
    {
        std::optional<QString> extensionNumber {};
        std::optional<QString> host {};
        std::optional<ContactBook> contactBook {};
        std::optional<bool> onlyOnline {};
        std::optional<QSet<QString>> onlyDepartments {};
        std::optional<QString> search {};
        std::optional<bool> crmIntegrationExists {};
        std::optional<QList<Client>> phonebookClients {};
        Clearable<bool> isContactsAllowed {};
        std::optional<User> user {};
        std::optional<int> currentMainTabIndex {};
        std::optional<int> currentClientsSubTabIndex {};
        std::optional<bool> hasNextPhonebookClientsPage {};
        Clearable<QString> employeesError {};
        Clearable<QString> departmentsError {};
        Clearable<QString> clientsError {};
    };

    ContactBookLoadedState copyWith(const Changes &changes) const;

    /// The employees the employees tab lists: the book's, through the state's filters.
    QList<Employee> filteredEmployees() const
    {
        return contactBook.getEmployees(search, onlyOnline, onlyDepartments);
    }
    QList<Department> filteredDepartments() const { return contactBook.getDepartment(search); }

    bool operator==(const ContactBookLoadedState &) const = default;
};

using ContactBookState = std::variant<ContactBookLoadingState, ContactBookLoadedState, ContactBookErrorState>;

} // namespace qv
