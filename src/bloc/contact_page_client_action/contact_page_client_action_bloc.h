#pragma once

#include "bloc/bloc/abstract_events_bloc.h"
#include "bloc/contact_page_client_action/client_form_fields.h"
#include "bloc/contact_page_client_action/client_form_gateway.h"
#include "bloc/contact_page_client_action/contact_page_args.h"
#include "bloc/contact_page_client_action/contact_page_client_action_events.h"
#include "bloc/contact_page_client_action/contact_page_client_action_state.h"

#include <QPointer>
#include <QtQmlIntegration>

#include <memory>

namespace qv {

class AppNavigator;
class TelephonyDataStoreRepository;
class VoIPBloc;

/**
 * @brief The controller of the client form: holds the client being created or edited, keeps
 * its contact lists in step with the rows the agent adds and deletes, checks every row as it
 * is typed, decides whether the save button is on, and saves the client.
 *
 * The form's page calls start() once with its arguments. After a save it names the client to
 * the telephony controller, refreshes what the opener shows and closes the form (and the
 * client picker below an add form).
 */
class ContactPageClientActionBloc : public QV_BLOC(AbstractEventsBloc<ContactPageClientActionState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The client form's route provides its controller.")
    Q_PROPERTY(qv::ContactPageClientActionState state READ state NOTIFY stateChanged)
    Q_PROPERTY(qv::ClientFormView form READ form NOTIFY formChanged)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY stateChanged)

public:
    struct Collaborators
    {
        EventsRepository *events = nullptr;
        std::unique_ptr<ClientFormGateway> gateway;
        QPointer<VoIPBloc> voip;
        TelephonyDataStoreRepository *telephonyData = nullptr;
        QPointer<AppNavigator> navigator;
    };

    explicit ContactPageClientActionBloc(Collaborators collaborators, QObject *parent = nullptr);
    ~ContactPageClientActionBloc() override;

    /// Takes the form's arguments and loads the client (once; later calls do nothing).
    Q_INVOKABLE void start(const qv::ContactPageClientActionArgs &args);
    Q_INVOKABLE void setFullName(const QString &text);
    Q_INVOKABLE void setRowText(double contactId, const QString &text);
    /// Adds an empty row of "phone", "email" or "messenger".
    Q_INVOKABLE void addRow(const QString &type);
    Q_INVOKABLE void removeRow(double contactId);
    Q_INVOKABLE void save();
    /// Reads the client again (the error page's "Reload").
    Q_INVOKABLE void reload();

    const ContactPageClientActionArgs &args() const { return m_args; }
    ClientFormView form() const;
    bool saveEnabled() const { return state().isLoaded() && !state().isDisabledSaveBtn; }
    const ClientFormFields &fields() const { return m_fields; }

    void onInternetOnline() override;
    QCoro::Task<> close() override;

Q_SIGNALS:
    void formChanged();
    /// An alert snack bar for the form.
    void alert(const QString &text);

private:
    QCoro::Task<> onLoad(ContactPageClientActionLoadEvent event, Emitter<ContactPageClientActionState> out);
    QCoro::Task<> onSave(ContactPageClientActionSaveEvent event, Emitter<ContactPageClientActionState> out);
    void onRemoveDirection(
        ContactPageClientActionRemoveDirectionEvent event, Emitter<ContactPageClientActionState> out);
    void onAddNewDirection(
        ContactPageClientActionAddNewDirectionEvent event, Emitter<ContactPageClientActionState> out);
    void onDisabledSaveBtn(
        ContactPageClientActionDisabledSaveBtnEvent event, Emitter<ContactPageClientActionState> out);

    /// Publishes a state and the alert it calls for when it is new.
    void publish(Emitter<ContactPageClientActionState> &out, ContactPageClientActionState next);
    /// The load a reload sends: by id, or the template again for a client not yet saved.
    ContactPageClientActionLoadEvent reloadEvent() const;
    void applySaveButtonRule(bool forced = false);
    void afterSave(const Client &saved);

    Collaborators m_c;
    ContactPageClientActionArgs m_args;
    std::optional<qint64> m_clientId;
    bool m_started = false;
    ClientFormFields m_fields;
};

} // namespace qv
