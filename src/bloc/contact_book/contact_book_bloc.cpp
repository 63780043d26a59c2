/*
 * Keeps one contact book current by turning events into states. Requests from the views become
 * events, the handlers read the repositories, and state changes pass through onStateChanged, which
 * rebuilds the view state before it signals. Coroutine handlers can be overtaken while they wait,
 * so after a read they check that their emitter is still live and look at the state anew instead
 * of relying on what they held before. Errors caught in the load, search, removal and employee
 * refresh meet in fail(), whose error state raises the alert.
 */
#include "bloc/contact_book/contact_book_bloc.h"

#include "api/api_exception.h"
#include "app/permissions/app_permissions_manager.h"
#include "bloc/bloc/snack_bar_request.h"
#include "bloc/bloc/state_follow.h"
#include "repositories/contact_book_repository.h"
#include "repositories/user_repository.h"

#include <QPointer>

#include <stdexcept>

namespace qv {

using contact_book_internal::ContactBookDeferredUpdateEvent;

ContactBookBloc::ContactBookBloc(UserRepository *users, ContactBookRepository *contactBook, QObject *parent)
    : AbstractInternetBloc<ContactBookState>(ContactBookLoadingState {}, parent)
    , m_users(users)
    , m_contactBook(contactBook)
{
    // Later code dereferences both pointers without a check, so a null one stops construction
    // here, before the handlers are registered.
    if (!m_users || !m_contactBook)
        throw std::invalid_argument("ContactBookBloc: the user and contact-book repositories are required");
    // Connected ahead of the handlers, so the view state follows from the first state a handler
    // sends.
    connect(this, &BlocBase::stateChanged, this, &ContactBookBloc::onStateChanged);
    startListeners();
    on<ContactBookLoadEvent>(&ContactBookBloc::onLoad, EventTransformer::restartable);
    on<ContactBookLoadPhonebookClientsEvent>(
        &ContactBookBloc::onLoadPhonebookClients, EventTransformer::restartable);
    // Several handlers registered with onIf dereference loadedState() straight away and rely on
    // this condition. A handler that may run in other states needs plain on and its own check, as
    // onDeferredUpdate has.
    onIf<ContactBookLoadedState, ContactBookOnlineFilterEvent>(&ContactBookBloc::onOnlineFilter);
    on<ContactBookDeferredUpdateEvent>(&ContactBookBloc::onDeferredUpdate);
    onIf<ContactBookLoadedState, ContactBookAddDepartmentFilterEvent>(
        &ContactBookBloc::onAddDepartmentFilter);
    onIf<ContactBookLoadedState, ContactBookRemoveDepartmentFilterEvent>(
        &ContactBookBloc::onRemoveDepartmentFilter);
    on<ContactBookClientsSearchEvent>(&ContactBookBloc::onSearch, EventTransformer::restartable);
    onIf<ContactBookLoadedState, ContactBookMiniCrmRemoveContactEvent>(&ContactBookBloc::onRemoveContact);
    onIf<ContactBookLoadedState, ContactBookMainTabChangedEvent>(&ContactBookBloc::onMainTabChanged);
    onIf<ContactBookLoadedState, ContactBookClientsSubTabChangedEvent>(
        &ContactBookBloc::onClientsSubTabChanged);
    onIf<ContactBookLoadedState, ContactBookCheckPermissionsEvent>(&ContactBookBloc::onCheckPermissions);
    onIf<ContactBookLoadedState, ContactBookRefreshEmployeesEvent>(&ContactBookBloc::onRefreshEmployees);
    // The alert of a failed load, once each time the error state is entered.
    onEntering(
        this, [](const ContactBookState &s) { return std::holds_alternative<ContactBookErrorState>(s); },
        [this](const ContactBookState &s) {
            // std::get cannot throw here, since the condition above admits only the error state.
            present(QVariant::fromValue(SnackBarRequest::alert(std::get<ContactBookErrorState>(s).message)));
        });
}

ContactBookBloc::~ContactBookBloc() = default;

// loaded() is sent for a change that ends in a loaded state, not just for the first load: a tab
// change repeats it. Its receivers must cope with being told again.
void ContactBookBloc::onStateChanged()
{
    m_view = ContactBookViewState::from(state());
    Q_EMIT viewStateChanged();
    if (loadedState())
        Q_EMIT loaded();
}

// The receiver is the connection's context, so Qt drops the connection when the receiver is
// destroyed; the returned handle allows an earlier disconnect. A book that is already loaded is
// not reported until its next state change.
QMetaObject::Connection ContactBookBloc::subscribeLoaded(QObject *receiver, std::function<void()> onLoaded)
{
    return connect(this, &ContactBookBloc::loaded, receiver, std::move(onLoaded));
}

void ContactBookBloc::onInternetOnline()
{
    AbstractInternetBloc<ContactBookState>::onInternetOnline();
    if (!isClosed())
        add(ContactBookLoadEvent {});
}

QCoro::Task<> ContactBookBloc::close()
{
    co_await AbstractInternetBloc<ContactBookState>::close();
}

// The event carries the clients shown so far, and their presence is what sends onLoad to the
// direct read instead of the cached one.
void ContactBookBloc::loadNextPage()
{
    const ContactBookLoadedState *loaded = loadedState();
    if (!loaded)
        return;
    const ContactBook &book = loaded->contactBook;
    // A next page no higher than the current one means there is nothing more to read: with current
    // 3 and next 3 nothing is sent, with current 1 and next 2 page 2 is requested.
    if (book.clients().currentPage() >= book.clients().nextPage())
        return;
    // showLoading stays false so that the list remains on screen; true would replace the loaded
    // state with the loading one.
    add(ContactBookLoadEvent { .showLoading = false,
        .page = book.clients().nextPage(),
        .currentClientsData = book.clients(),
        .departmentsFromStore = book.departments(),
        .employeesFromStore = book.employees() });
}

void ContactBookBloc::setDepartmentFilter(const QString &departmentId, bool chosen)
{
    if (chosen)
        add(ContactBookAddDepartmentFilterEvent { departmentId });
    else
        add(ContactBookRemoveDepartmentFilterEvent { departmentId });
}

// The error is logged even when the run has been overtaken, but the error state is sent only while
// the emitter is live, so an old failure cannot replace a newer result. That state takes the place
// of the loaded one, and the search and filters held there go with it.
void ContactBookBloc::fail(const QString &handler, std::exception_ptr error, const Out &out)
{
    log.e(this, handler, LogError::withStack(error));
    if (out.isDone())
        return;
    out(ContactBookErrorState { ApiException::handleException(error)->message() });
}

ContactBookLoadedState ContactBookBloc::freshLoaded(const User &user, const ContactBookResult &result) const
{
    ContactBookLoadedState next;
    // The copy comes first and the fresh fields are written over it; the reverse order would bring
    // the old book back. The three error texts are assigned even when empty, so a part that reads
    // well again loses its earlier error.
    if (const ContactBookLoadedState *current = loadedState())
        next = *current;
    next.extensionNumber = user.extensionNumber();
    next.host = user.host();
    next.crmIntegrationExists = user.crmIntegrationExists();
    next.user = user;
    next.contactBook = result.contactBook;
    next.employeesError = result.employeesError;
    next.departmentsError = result.departmentsError;
    next.clientsError = result.clientsError;
    return next;
}

QCoro::Task<> ContactBookBloc::onLoad(ContactBookLoadEvent event, Out out)
{
    log.d(this, QStringLiteral("_onContactBookLoadEvent"));
    try {
        // The loading state replaces the loaded one, so the search text read next is empty and
        // freshLoaded finds nothing to copy. A reload with showLoading during the search "sales"
        // therefore comes back without the search, while a plain reload keeps it.
        if (!loadedState() || event.showLoading)
            out(ContactBookLoadingState {});
        const QString search = loadedState() ? loadedState()->search : QString();
        ContactBookResult result;
        // A further page or an active search is read directly. Other loads take the cached read,
        // which can hand over a newer book later through the callback.
        if (event.currentClientsData || !search.isEmpty()) {
            auto read = m_contactBook->getContactBookData(search, event.page, event.currentClientsData,
                event.departmentsFromStore, event.employeesFromStore);
            result = co_await std::move(read);
        } else {
            QPointer<ContactBookBloc> self(this);
            // The callback may run after this handler has ended: QPointer covers a destroyed bloc,
            // isClosed one that is closed but still exists. The newer book goes in as an event
            // because this run's emitter may be finished by then.
            std::function<void(const ContactBookResult &)> deferred = [self](const ContactBookResult &fresh) {
                if (self && !self->isClosed())
                    self->add(ContactBookDeferredUpdateEvent { fresh });
            };
            auto read
                = m_contactBook->getCachedContactBookData(QString(), event.page, std::nullopt, deferred);
            result = co_await std::move(read);
        }
        // A newer load may have taken over during the wait, and this older result must not
        // overwrite its state.
        if (out.isDone())
            co_return;
        const std::optional<User> user = m_users->getUser();
        // With no user the result is dropped and no state is sent; the search and removal handlers
        // turn the same case into an error.
        if (!user)
            co_return;
        out(freshLoaded(*user, result));
    } catch (...) {
        fail(QStringLiteral("_onContactBookLoadEvent"), std::current_exception(), out);
    }
}

// Sends no state, so the phonebookClients of the loaded state stay as they are.
void ContactBookBloc::onLoadPhonebookClients(ContactBookLoadPhonebookClientsEvent, Out)
{
    log.d(this, QStringLiteral("_onContactBookLoadPhonebookClientsEvent"));
}

void ContactBookBloc::onOnlineFilter(ContactBookOnlineFilterEvent event, Out out)
{
    log.d(this, QStringLiteral("_onContactBookOnlineFilterEvent"));
    // The display gets the new filter before the read begins. The load event carries no filter;
    // freshLoaded copies it from the state sent here.
    out(loadedState()->copyWith({ .onlyOnline = event.onlyOnline }));
    add(ContactBookLoadEvent {});
}

void ContactBookBloc::onDeferredUpdate(ContactBookDeferredUpdateEvent event, Out out)
{
    // The background read can finish after the loaded state has been left, for example during a
    // reload that shows loading. There is then no state to update, and the book it brought is
    // dropped.
    const ContactBookLoadedState *loaded = loadedState();
    if (!loaded)
        return;
    log.d(this, QStringLiteral("_onContactBookDeferredUpdateEvent"));
    out(loaded->copyWith({ .contactBook = event.result.contactBook,
        .employeesError = valueOf(event.result.employeesError),
        .departmentsError = valueOf(event.result.departmentsError),
        .clientsError = valueOf(event.result.clientsError) }));
}

void ContactBookBloc::onAddDepartmentFilter(ContactBookAddDepartmentFilterEvent event, Out out)
{
    log.d(this, QStringLiteral("_onContactBookAddDepartmentFilterEvent"));
    // The state is const, so the set is copied, changed and sent in a new state. Adding a
    // department that is already chosen leaves one entry.
    QSet<QString> departments = loadedState()->onlyDepartments;
    departments.insert(event.departmentId);
    out(loadedState()->copyWith({ .onlyDepartments = departments }));
    add(ContactBookLoadEvent {});
}

void ContactBookBloc::onRemoveDepartmentFilter(ContactBookRemoveDepartmentFilterEvent event, Out out)
{
    log.d(this, QStringLiteral("_onContactBookRemoveDepartmentFilterEvent"));
    QSet<QString> departments = loadedState()->onlyDepartments;
    // Removing an id that is not in the set changes nothing, but the reload still follows.
    departments.remove(event.departmentId);
    out(loadedState()->copyWith({ .onlyDepartments = departments }));
    add(ContactBookLoadEvent {});
}

QCoro::Task<> ContactBookBloc::onSearch(ContactBookClientsSearchEvent event, Out out)
{
    log.d(this, QStringLiteral(">>> _onContactBookClientsSearchEvent. Search: ") + event.search);
    try {
        if (const ContactBookLoadedState *loaded = loadedState()) {
            // The service searches the clients; employees and departments arrive whole and are
            // filtered for display. All three are read again, one after the other: the clients
            // found show first, with the lists held, and the staff and departments read afresh
            // follow (colleagues' online states change all day). Read side by side, the staff
            // answer held up the clients' and made each keystroke's result five times slower;
            // a search that a newer one took over reads no staff.
            const ContactBook &book = loaded->contactBook;
            // Page 1 with no current clients asks for a new list, not for an addition to the one
            // shown. The book reference points into the current state, so it serves for these
            // arguments only and must not be used after the wait.
            auto clientsRead = m_contactBook->getContactBookData(
                event.search, 1, std::nullopt, book.departments(), book.employees());
            const ContactBookResult found = co_await std::move(clientsRead);
            // Another event may have moved the bloc to a loading or error state during the wait,
            // so a live emitter alone is not enough: the copy below needs a loaded state.
            if (out.isDone() || !loadedState())
                co_return;
            {
                const ContactBookLoadedState &current = *loadedState();
                // Employees and departments come from the state as it is now, since a refresh or a
                // deferred update may have replaced them while the clients were read.
                out(current.copyWith({ .contactBook = ContactBook(current.contactBook.employees(),
                                           current.contactBook.departments(), found.contactBook.clients()),
                    .search = event.search,
                    .clientsError = valueOf(found.clientsError) }));
            }
            auto staffRead = m_contactBook->getStaffData();
            const ContactBookResult staff = co_await std::move(staffRead);
            if (out.isDone() || !loadedState())
                co_return;
            // The clients are taken from the current state for the same reason: one may have been
            // removed, or a page added, during the staff read.
            const ContactBookLoadedState &current = *loadedState();
            out(current.copyWith({ .contactBook = ContactBook(staff.contactBook.employees(),
                                       staff.contactBook.departments(), current.contactBook.clients()),
                .employeesError = valueOf(staff.employeesError),
                .departmentsError = valueOf(staff.departmentsError) }));
            co_return;
        }
        const std::optional<User> user = m_users->getUser();
        // Thrown inside the try block, so it reaches fail() and ends as the error state.
        if (!user)
            throw std::runtime_error("_onContactBookClientsSearchEvent: no signed-in user");
        auto read = m_contactBook->getContactBookData(event.search);
        const ContactBookResult result = co_await std::move(read);
        if (out.isDone())
            co_return;
        // A load may have finished during the read, and freshLoaded would then copy its search and
        // tabs. They are therefore set after the call.
        ContactBookLoadedState next = freshLoaded(*user, result);
        next.search = event.search;
        next.currentMainTabIndex = 0;
        next.currentClientsSubTabIndex = 0;
        out(next);
    } catch (...) {
        fail(QStringLiteral("_onContactBookClientsSearchEvent"), std::current_exception(), out);
    }
}

QCoro::Task<> ContactBookBloc::onRemoveContact(ContactBookMiniCrmRemoveContactEvent event, Out out)
{
    log.d(this, QStringLiteral("_onContactBookMiniCrmRemoveContactEvent"));
    if (!event.id)
        co_return;
    const qint64 id = *event.id;
    // The client leaves the list before the service answers. If the deletion fails, the error
    // state replaces this list; the client is not put back.
    out(loadedState()->copyWith({ .contactBook = loadedState()->contactBook.removeClientContact(id) }));
    try {
        co_await m_contactBook->removeClientContact(id);
        if (out.isDone())
            co_return;
        const std::optional<User> user = m_users->getUser();
        if (!user)
            throw std::runtime_error("_onContactBookMiniCrmRemoveContactEvent: no signed-in user");
        auto read = m_contactBook->getContactBookData();
        const ContactBookResult result = co_await std::move(read);
        if (out.isDone())
            co_return;
        // The loaded state may have been left during the two waits. If so there is nothing to copy
        // from, and freshLoaded starts with default filters and tabs.
        if (const ContactBookLoadedState *loaded = loadedState()) {
            out(loaded->copyWith({ .extensionNumber = user->extensionNumber(),
                .host = user->host(),
                .contactBook = result.contactBook,
                .crmIntegrationExists = user->crmIntegrationExists(),
                .user = *user,
                .employeesError = valueOf(result.employeesError),
                .departmentsError = valueOf(result.departmentsError),
                .clientsError = valueOf(result.clientsError) }));
        } else {
            out(freshLoaded(*user, result));
        }
    } catch (...) {
        fail(QStringLiteral("_onContactBookMiniCrmRemoveContactEvent"), std::current_exception(), out);
    }
}

void ContactBookBloc::onMainTabChanged(ContactBookMainTabChangedEvent event, Out out)
{
    log.d(this,
        QStringLiteral("_onContactBookMainTabChangedEvent: tabIndex=") + QString::number(event.tabIndex));
    // Only the index changes; unlike the filter handlers, this one adds no load.
    out(loadedState()->copyWith({ .currentMainTabIndex = event.tabIndex }));
}

void ContactBookBloc::onClientsSubTabChanged(ContactBookClientsSubTabChangedEvent event, Out out)
{
    log.d(this,
        QStringLiteral("_onContactBookClientsSubTabChangedEvent: subTabIndex=")
            + QString::number(event.subTabIndex));
    out(loadedState()->copyWith({ .currentClientsSubTabIndex = event.subTabIndex }));
}

QCoro::Task<> ContactBookBloc::onCheckPermissions(ContactBookCheckPermissionsEvent, Out out)
{
    log.d(this, QStringLiteral("_onContactBookCheckPermissionsEvent"));
    const bool allowed = co_await appPermissionsManager.isContactsAllowed();
    if (out.isDone() || !loadedState())
        co_return;
    out(loadedState()->copyWith({ .isContactsAllowed = valueOf(std::optional<bool>(allowed)) }));
    // The phone book is requested only while none of its clients are held, so a repeated
    // permission check does not ask again once there are some.
    if (allowed && loadedState()->phonebookClients.isEmpty())
        add(ContactBookLoadPhonebookClientsEvent { 0 });
}

QCoro::Task<> ContactBookBloc::onRefreshEmployees(ContactBookRefreshEmployeesEvent, Out out)
{
    log.d(this, QStringLiteral("_onContactBookRefreshEmployeesEvent"));
    try {
        const QList<Employee> employees = co_await m_contactBook->getEmployeesList();
        if (out.isDone() || !loadedState())
            co_return;
        // Just the employees are handed to the copy, made from the book as it is after the wait,
        // so client changes that arrived meanwhile are kept.
        out(loadedState()->copyWith({ .contactBook = loadedState()->contactBook.copyWith(employees) }));
    } catch (...) {
        fail(QStringLiteral("_onContactBookRefreshEmployeesEvent"), std::current_exception(), out);
    }
}

} // namespace qv
