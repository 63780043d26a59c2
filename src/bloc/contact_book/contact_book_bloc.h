#pragma once

#include "bloc/bloc/abstract_internet_bloc.h"
#include "bloc/contact_book/contact_book_events.h"
#include "bloc/contact_book/contact_book_state.h"
#include "bloc/contact_book/contact_book_view_state.h"
#include "bloc/voip/voip_environment.h"

#include <QObject>
#include <QtQmlIntegration>

namespace qv {

class ContactBookRepository;
class UserRepository;

/**
 * @brief The contact book of the project as the screens show it: employees, departments and
 * the loaded pages of mini-CRM clients, the employee filters, the common search text, the
 * selected tab and an error text per part.
 *
 * One instance lives with the main page and is shared by the contacts tab and every picker
 * (pick a client, new call, transfer a call, transfer a dialogue). Clients are searched by the
 * service; employees and departments arrive whole and are filtered for display
 * (`ContactBookViewState`). Load and search are restartable (a new one drops the result of the
 * one still running); the other events run at once. It also tells the telephony controller of
 * every loaded state (VoIPContactBookStates).
 */
class ContactBookBloc : public QV_BLOC(AbstractInternetBloc<ContactBookState>), public VoIPContactBookStates
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main page's route provides the contact book.")
    // Views are told after the view state follows the new state: QML's bindings hear a signal
    // before any slot connected to it, so stateChanged itself would show them the old one.
    Q_PROPERTY(qv::ContactBookViewState state READ viewState NOTIFY viewStateChanged)

public:
    ContactBookBloc(UserRepository *users, ContactBookRepository *contactBook, QObject *parent = nullptr);
    ~ContactBookBloc() override;

    const ContactBookViewState &viewState() const { return m_view; }

    /// The plain reload (page 1, through the cache unless a search is set).
    Q_INVOKABLE void reload() { add(ContactBookLoadEvent {}); }
    /// A reload that shows the loading state first and starts from fresh filters.
    Q_INVOKABLE void reloadShowingLoading() { add(ContactBookLoadEvent { .showLoading = true }); }
    /// Requests the next clients page when there is one (the list reached its end).
    Q_INVOKABLE void loadNextPage();
    Q_INVOKABLE void search(const QString &text) { add(ContactBookClientsSearchEvent { text }); }
    Q_INVOKABLE void setOnlyOnline(bool onlyOnline) { add(ContactBookOnlineFilterEvent { onlyOnline }); }
    /// Adds or removes a department ("none": employees without one) from the employee filter.
    Q_INVOKABLE void setDepartmentFilter(const QString &departmentId, bool chosen);
    Q_INVOKABLE void changeMainTab(int index) { add(ContactBookMainTabChangedEvent { index }); }
    /// Removes the client at once from the list and deletes it in the mini-CRM.
    Q_INVOKABLE void removeClient(double id) { add(ContactBookMiniCrmRemoveContactEvent { qint64(id) }); }
    Q_INVOKABLE void refreshEmployees() { add(ContactBookRefreshEmployeesEvent {}); }

    void onInternetOnline() override;
    QCoro::Task<> close() override;

    QMetaObject::Connection subscribeLoaded(QObject *receiver, std::function<void()> onLoaded) override;

Q_SIGNALS:
    void viewStateChanged();
    void loaded();

private:
    using Out = Emitter<ContactBookState>;

    QCoro::Task<> onLoad(ContactBookLoadEvent event, Out out);
    void onLoadPhonebookClients(ContactBookLoadPhonebookClientsEvent event, Out out);
    void onOnlineFilter(ContactBookOnlineFilterEvent event, Out out);
    void onDeferredUpdate(contact_book_internal::ContactBookDeferredUpdateEvent event, Out out);
    void onAddDepartmentFilter(ContactBookAddDepartmentFilterEvent event, Out out);
    void onRemoveDepartmentFilter(ContactBookRemoveDepartmentFilterEvent event, Out out);
    QCoro::Task<> onSearch(ContactBookClientsSearchEvent event, Out out);
    QCoro::Task<> onRemoveContact(ContactBookMiniCrmRemoveContactEvent event, Out out);
    void onMainTabChanged(ContactBookMainTabChangedEvent event, Out out);
    void onClientsSubTabChanged(ContactBookClientsSubTabChangedEvent event, Out out);
    QCoro::Task<> onCheckPermissions(ContactBookCheckPermissionsEvent event, Out out);
    QCoro::Task<> onRefreshEmployees(ContactBookRefreshEmployeesEvent event, Out out);

    const ContactBookLoadedState *loadedState() const
    {
        return std::get_if<ContactBookLoadedState>(&state());
    }
    /// A loaded state from the user and the result; filters and tabs from the current state
    /// when it is loaded, else fresh.
    ContactBookLoadedState freshLoaded(const User &user, const ContactBookResult &result) const;
    void fail(const QString &handler, std::exception_ptr error, const Out &out);
    void onStateChanged();

    UserRepository *m_users;
    ContactBookRepository *m_contactBook;
    ContactBookViewState m_view;
    bool m_wasLoaded = false;
};

} // namespace qv
