#pragma once

#include "bloc/contact_book/contact_book_state.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration>

namespace qv {

/// One row of the employees tab.
struct ContactBookEmployeeItem
{
    Q_GADGET
    QML_VALUE_TYPE(contactBookEmployee)
    Q_PROPERTY(QString fio MEMBER fio CONSTANT)
    Q_PROPERTY(QString email MEMBER email CONSTANT)
    Q_PROPERTY(QString extensionNumber MEMBER extensionNumber CONSTANT)
    Q_PROPERTY(QString veskId MEMBER veskId CONSTANT)
    /// Shown when the employee has status data with a title.
    Q_PROPERTY(QString statusTitle MEMBER statusTitle CONSTANT)
    Q_PROPERTY(bool hasStatus MEMBER hasStatus CONSTANT)
    /// The presence colour of the status text and the avatar ring.
    Q_PROPERTY(QColor presenceColor MEMBER presenceColor CONSTANT)
    /// The badge's status index (online 0 ... uncertain 4); offline without status data.
    Q_PROPERTY(int badgeType MEMBER badgeType CONSTANT)
    Q_PROPERTY(bool isDoNotDisturb MEMBER isDoNotDisturb CONSTANT)
    /// Marked by the service as the signed-in staff member ("It's you").
    Q_PROPERTY(bool isCurrentUser MEMBER isCurrentUser CONSTANT)
    /// The agent's own row: the same extension as the signed-in user, or the entry the service
    /// marks as the signed-in staff member (whose extension may be another of the agent's lines).
    Q_PROPERTY(bool isOwn MEMBER isOwn CONSTANT)
    /// No call or transfer to this row (own row, or offline).
    Q_PROPERTY(bool isDisabled MEMBER isDisabled CONSTANT)

public:
    QString fio;
    QString email;
    QString extensionNumber;
    QString veskId;
    QString statusTitle;
    bool hasStatus = false;
    QColor presenceColor;
    int badgeType = 1;
    bool isDoNotDisturb = false;
    bool isCurrentUser = false;
    bool isOwn = false;
    bool isDisabled = false;
    bool operator==(const ContactBookEmployeeItem &) const = default;
};

/// One row of the departments tab or of the department filter.
struct ContactBookDepartmentItem
{
    Q_GADGET
    QML_VALUE_TYPE(contactBookDepartment)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString extensionNumber MEMBER extensionNumber CONSTANT)
    /// In the employee filter's chosen departments.
    Q_PROPERTY(bool isChosen MEMBER isChosen CONSTANT)

public:
    QString id;
    QString name;
    QString extensionNumber;
    bool isChosen = false;
    bool operator==(const ContactBookDepartmentItem &) const = default;
};

/// One row of the clients tab.
struct ContactBookClientItem
{
    Q_GADGET
    QML_VALUE_TYPE(contactBookClient)
    /// The mini-CRM id (QML numbers are doubles; ids stay far below 2^53); 0 when unsaved.
    Q_PROPERTY(double id MEMBER id CONSTANT)
    Q_PROPERTY(QString fullName MEMBER fullName CONSTANT)
    /// The full name formatted as a number when it is one.
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    /// The main contact (first phone, else first e-mail) formatted; "" when none.
    Q_PROPERTY(QString mainContact MEMBER mainContact CONSTANT)
    Q_PROPERTY(QString firstPhone MEMBER firstPhone CONSTANT)
    Q_PROPERTY(QString googleClientId MEMBER googleClientId CONSTANT)
    Q_PROPERTY(bool hasPhone MEMBER hasPhone CONSTANT)
    Q_PROPERTY(bool hasMainContact MEMBER hasMainContact CONSTANT)
    Q_PROPERTY(bool isImportedFromPhone MEMBER isImportedFromPhone CONSTANT)

public:
    double id = 0;
    QString fullName;
    QString title;
    QString mainContact;
    QString firstPhone;
    QString googleClientId;
    bool hasPhone = false;
    bool hasMainContact = false;
    bool isImportedFromPhone = false;
    bool operator==(const ContactBookClientItem &) const = default;
};

/**
 * @brief The contact-book state as the views read it: which state it is, and for the loaded
 * state its fields with the rows of each tab already filtered by the state's filters.
 */
struct ContactBookViewState
{
    Q_GADGET
    QML_VALUE_TYPE(contactBookState)
    Q_PROPERTY(qv::ContactBookViewState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(QString extensionNumber MEMBER extensionNumber CONSTANT)
    Q_PROPERTY(QString host MEMBER host CONSTANT)
    Q_PROPERTY(QString search MEMBER search CONSTANT)
    Q_PROPERTY(bool onlyOnline MEMBER onlyOnline CONSTANT)
    Q_PROPERTY(QStringList onlyDepartments MEMBER onlyDepartments CONSTANT)
    Q_PROPERTY(bool crmIntegrationExists MEMBER crmIntegrationExists CONSTANT)
    Q_PROPERTY(int currentMainTabIndex MEMBER currentMainTabIndex CONSTANT)
    Q_PROPERTY(int currentClientsSubTabIndex MEMBER currentClientsSubTabIndex CONSTANT)
    Q_PROPERTY(QString employeesError MEMBER employeesError CONSTANT)
    Q_PROPERTY(QString departmentsError MEMBER departmentsError CONSTANT)
    Q_PROPERTY(QString clientsError MEMBER clientsError CONSTANT)
    Q_PROPERTY(bool hasEmployeesError MEMBER hasEmployeesError CONSTANT)
    Q_PROPERTY(bool hasDepartmentsError MEMBER hasDepartmentsError CONSTANT)
    Q_PROPERTY(bool hasClientsError MEMBER hasClientsError CONSTANT)
    /// The employees tab's rows (search, online-only and department filters applied).
    Q_PROPERTY(QList<qv::ContactBookEmployeeItem> employees MEMBER employees CONSTANT)
    /// The project has no employees at all (not merely none that pass the filters).
    Q_PROPERTY(bool noEmployeesAtAll MEMBER noEmployeesAtAll CONSTANT)
    Q_PROPERTY(QList<qv::ContactBookDepartmentItem> departments MEMBER departments CONSTANT)
    /// Every department in book order, for the department filter.
    Q_PROPERTY(QList<qv::ContactBookDepartmentItem> allDepartments MEMBER allDepartments CONSTANT)
    /// The employee filter keeps the employees without a department ("none" is chosen).
    Q_PROPERTY(bool noDepartmentChosen MEMBER noDepartmentChosen CONSTANT)
    Q_PROPERTY(QList<qv::ContactBookClientItem> clients MEMBER clients CONSTANT)
    Q_PROPERTY(double clientsTotal MEMBER clientsTotal CONSTANT)
    /// A further page of clients exists (current page < next page).
    Q_PROPERTY(bool hasNextPage MEMBER hasNextPage CONSTANT)

public:
    enum class Status { loading, loaded, error, Loading = loading, Loaded = loaded, Error = error };
    Q_ENUM(Status)

    Status status = Status::loading;
    QString message;
    QString extensionNumber;
    QString host;
    QString search;
    bool onlyOnline = true;
    QStringList onlyDepartments;
    bool crmIntegrationExists = false;
    int currentMainTabIndex = 0;
    int currentClientsSubTabIndex = 0;
    QString employeesError;
    QString departmentsError;
    QString clientsError;
    bool hasEmployeesError = false;
    bool hasDepartmentsError = false;
    bool hasClientsError = false;
    QList<ContactBookEmployeeItem> employees;
    bool noEmployeesAtAll = true;
    QList<ContactBookDepartmentItem> departments;
    QList<ContactBookDepartmentItem> allDepartments;
    bool noDepartmentChosen = false;
    QList<ContactBookClientItem> clients;
    double clientsTotal = 0;
    bool hasNextPage = false;

    static ContactBookViewState from(const ContactBookState &state);
    static ContactBookEmployeeItem employeeItem(const Employee &employee, const QString &ownExtension);
    static ContactBookClientItem clientItem(const Client &client);
    /// The presence colour of a status type.
    static QColor presenceColor(StatusDataType type);

    bool operator==(const ContactBookViewState &) const = default;
};

/// The enumerations of the contact-book state as QML reaches them: `ContactBookState.Loaded`.
namespace ContactBookStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(ContactBookState)
QML_NAMESPACE_EXTENDED(qv::ContactBookViewState)
} // namespace ContactBookStateEnums

} // namespace qv
