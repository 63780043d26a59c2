/*
 * Searches the directory held in memory and derives a book without a given client. Each search
 * walks its list from front to back and returns copies, so results keep book order and stay valid
 * after the book is gone. The text searches match parts of a value, while the lookups by SIP name
 * and extension number need the exact text and stop at the first hit.
 */
#include "models/contact_book/contact_book.h"

namespace qv {

QList<Employee> ContactBook::getEmployees(
    const QString &search, bool onlyOnline, const QSet<QString> &onlyDepartments) const
{
    const QString needle = search.toLower();
    const bool withoutDepartments = onlyDepartments.contains(QStringLiteral("none"));
    QList<Employee> out;
    for (const Employee &employee : m_employees) {
        // The needle is already lower case, so names and e-mails are lowered to match; the
        // extension number is compared as stored.
        if (!needle.isEmpty() && !employee.fio().toLower().contains(needle)
            && !employee.extensionNumber().contains(needle) && !employee.email().toLower().contains(needle))
            continue;
        // Goes by the live presence, not by status(); an employee without presence data is kept.
        if (onlyOnline && employee.statusData() && employee.statusData()->type() == StatusDataType::offline)
            continue;
        if (!onlyDepartments.isEmpty()) {
            // An employee passes with one matching department. With "none" and "7" chosen, those
            // without departments and those in 7 both stay.
            bool member = withoutDepartments && employee.departments().isEmpty();
            for (const QString &id : employee.departments())
                member = member || onlyDepartments.contains(id);
            if (!member)
                continue;
        }
        out.append(employee);
    }
    return out;
}

QList<Department> ContactBook::getDepartment(const QString &search) const
{
    if (search.isEmpty())
        return m_departments;
    const QString needle = search.toLower();
    QList<Department> out;
    for (const Department &department : m_departments) {
        if (department.name().toLower().contains(needle) || department.extensionNumber().contains(needle))
            out.append(department);
    }
    return out;
}

std::optional<Employee> ContactBook::getEmployeeBySipName(const QString &name) const
{
    const auto matches = [&name](const QList<EmployeeContact> &contacts) {
        for (const EmployeeContact &contact : contacts) {
            // Phone and unknown contacts are skipped, so a phone number equal to the name does not
            // match.
            if ((contact.type() == EmployeeContactType::sip
                    || contact.type() == EmployeeContactType::outerSip)
                && contact.direction() == name)
                return true;
        }
        return false;
    };
    for (const Employee &employee : m_employees) {
        if (matches(employee.directions().main()) || matches(employee.directions().additional()))
            return employee;
    }
    return std::nullopt;
}

std::optional<Employee> ContactBook::getEmployeeByExtensionNumber(const QString &number) const
{
    for (const Employee &employee : m_employees) {
        if (employee.extensionNumber() == number)
            return employee;
    }
    return std::nullopt;
}

ContactBook ContactBook::removeClientContact(qint64 id) const
{
    QList<Client> clients = m_clients.clients();
    // Removes every client with this id; an id that is not found leaves the list unchanged.
    clients.removeIf([id](const Client &client) { return client.id() == id; });
    return { m_employees, m_departments, m_clients.copyWith(std::move(clients)) };
}

} // namespace qv
