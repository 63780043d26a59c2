#pragma once

#include "models/contact_book/contact_book.h"
#include "repositories/contact_book_repository.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

/// Loads the book. The plain reload is {} (no loading state, page 1, nothing kept).
struct ContactBookLoadEvent
{
    bool showLoading = false;
    qint64 page = 1;
    /// The clients already shown, followed by the requested page.
    std::optional<ClientsData> currentClientsData {};
    std::optional<QList<Department>> departmentsFromStore {};
    std::optional<QList<Employee>> employeesFromStore {};
};

/// Device phone book paging (no device phone book on this platform).
struct ContactBookLoadPhonebookClientsEvent
{
    int value = 0;
};

struct ContactBookOnlineFilterEvent
{
    bool onlyOnline = true;
};

struct ContactBookAddDepartmentFilterEvent
{
    QString departmentId;
};

struct ContactBookRemoveDepartmentFilterEvent
{
    QString departmentId;
};

/// The common search text of every tab: reloads the whole book with it.
struct ContactBookClientsSearchEvent
{
    QString search;
};

struct ContactBookMiniCrmRemoveContactEvent
{
    std::optional<qint64> id;
};

struct ContactBookMainTabChangedEvent
{
    int tabIndex = 0;
};

struct ContactBookClientsSubTabChangedEvent
{
    int subTabIndex = 0;
};

struct ContactBookCheckPermissionsEvent
{ };

/// Re-reads the employees alone (their presence), before a transfer picker opens.
struct ContactBookRefreshEmployeesEvent
{ };

namespace contact_book_internal {

/// A newer book that the cache read in the background.
struct ContactBookDeferredUpdateEvent
{
    ContactBookResult result;
};

} // namespace contact_book_internal

} // namespace qv
