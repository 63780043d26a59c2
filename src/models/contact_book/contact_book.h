#pragma once

#include "models/contact_book/department.h"
#include "models/contact_book/employee.h"
#include "models/mini_crm/client.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace qv {

/// The company's directory as the agent sees it: employees, departments and the loaded
/// page of mini-CRM clients.
class ContactBook
{
public:
    ContactBook() = default;
    ContactBook(QList<Employee> employees, QList<Department> departments, ClientsData clients)
        : m_employees(std::move(employees))
        , m_departments(std::move(departments))
        , m_clients(std::move(clients))
    { }

    const QList<Employee> &employees() const { return m_employees; }
    const QList<Department> &departments() const { return m_departments; }
    const ClientsData &clients() const { return m_clients; }

    /// Employees in book order that pass, in turn: the search (lower-cased full name or
    /// e-mail, or extension number, contains it), `onlyOnline` (drops those whose status
    /// is offline) and `onlyDepartments` ("none" keeps those without departments).
    QList<Employee> getEmployees(
        const QString &search = {}, bool onlyOnline = false, const QSet<QString> &onlyDepartments = {}) const;
    /// Departments whose lower-cased name or extension number contains the search.
    QList<Department> getDepartment(const QString &search = {}) const;
    /// The first employee with a sip or outerSip contact equal to `name` (main before
    /// additional).
    std::optional<Employee> getEmployeeBySipName(const QString &name) const;
    std::optional<Employee> getEmployeeByExtensionNumber(const QString &number) const;

    /// A book with a new employee list.
    ContactBook copyWith(QList<Employee> employees) const
    {
        return { std::move(employees), m_departments, m_clients };
    }
    /// A book without the clients whose id is `id`; page numbers kept.
    ContactBook removeClientContact(qint64 id) const;

    bool operator==(const ContactBook &) const = default;

private:
    QList<Employee> m_employees;
    QList<Department> m_departments;
    ClientsData m_clients;
};

} // namespace qv
