#pragma once

#include "bloc/voip/voip_call.h"
#include "models/crm/crm_call_data.h"

#include <QObject>
#include <QPointer>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

class AppNavigator;
class InsideInfoCRMBloc;
class VoIPBloc;

/**
 * @brief What the call page opens for the call in focus: the caller's client form (create or
 * edit), the SMS chat with the caller, and the CRM data the call already carries for the
 * page's CRM panel.
 *
 * The page's views forward the agent's taps here; answers that are only messages come back
 * as alert(). The CRM panel is handed the active call's CRM data whenever it changes, so an
 * empty answer of the CRM never hides what the call brought.
 */
class CallPageActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The call page's route provides its actions.")

public:
    struct Collaborators
    {
        QPointer<VoIPBloc> voip;
        QPointer<AppNavigator> navigator;
        QPointer<InsideInfoCRMBloc> crmPanel;
    };

    explicit CallPageActions(Collaborators collaborators, QObject *parent = nullptr);
    ~CallPageActions() override;

    /**
     * "Create contact" / "Edit contact": with a CRM integration only a message; a call whose
     * caller has a client card opens that card in the client form; otherwise the view is
     * asked to offer the choice between a new client and an existing one
     * (chooseContactAction()).
     */
    Q_INVOKABLE void contact(const qv::VoIPCall &call);
    /// Opens the client form on a new client made of the number (and, for a number of six or
    /// more characters, the visitor id).
    Q_INVOKABLE void createContact(const QString &number, const QString &clientId);
    /// "Add to existing": the contact book's client picker, which opens the client form with the number.
    Q_INVOKABLE void addToExistingContact(const QString &number);
    /// Opens the SMS chat with the call's number.
    Q_INVOKABLE void sendSms(const qv::VoIPCall &call);

    /// The client form's page id of the last opening (0 when none was opened); for tests.
    int lastOpened() const { return m_lastOpened; }

Q_SIGNALS:
    void alert(const QString &text);
    void chooseContactAction(const QString &number, const QString &clientId);

private:
    void shareCallCrmData();
    qint64 projectId() const;
    bool crmIntegrationExists() const;

    Collaborators m_c;
    std::optional<CRMCallData> m_sharedCrmData;
    bool m_shared = false;
    int m_lastOpened = 0;
};

} // namespace qv
