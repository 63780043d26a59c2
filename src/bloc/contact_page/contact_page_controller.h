#pragma once

#include "bloc/contact_page/contact_page_args.h"
#include "bloc/contact_page_client_action/client_form_gateway.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQmlIntegration>

#include <memory>

namespace qv {

class AppNavigator;
class TelephonyDataStoreRepository;
class VoIPBloc;

/**
 * @brief What the contact pages do when the agent taps: dial, transfer, write, open, copy,
 * edit or remove. A page's view forwards every tap here; the answers come back as snack-bar
 * requests (info(), alert()).
 *
 * Every call button refuses to dial while five calls or more are listed. Links from the
 * client's card open only for web and mail addresses.
 */
class ContactPageController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The contact pages' routes provide their controller.")
    Q_PROPERTY(bool removing READ removing NOTIFY removingChanged)

public:
    struct Collaborators
    {
        QPointer<VoIPBloc> voip;
        QPointer<AppNavigator> navigator;
        TelephonyDataStoreRepository *telephonyData = nullptr;
        std::unique_ptr<ClientFormGateway> gateway;
    };

    static constexpr int maxCalls = 5;

    explicit ContactPageController(Collaborators collaborators, QObject *parent = nullptr);
    ~ContactPageController() override;

    // The colleague's page.
    Q_INVOKABLE void tapEmployeeRow(const qv::ContactPageArgs &args, int index);
    Q_INVOKABLE void copyEmployeeRow(const qv::ContactPageArgs &args, int index);

    // The client's page.
    Q_INVOKABLE void sendSms(const qv::ContactPageClientArgs &args);
    Q_INVOKABLE void callClient(const qv::ContactPageClientArgs &args);
    Q_INVOKABLE void openVisitorInfo(const qv::ContactPageClientArgs &args);
    Q_INVOKABLE void tapClientRow(const qv::ContactPageClientArgs &args, int index);
    Q_INVOKABLE void copyClientRow(const qv::ContactPageClientArgs &args, int index);
    Q_INVOKABLE void editClient(const qv::ContactPageClientArgs &args);
    /// Deletes the client; the main page comes back only when the mini-CRM deleted it.
    Q_INVOKABLE void removeClient(const qv::ContactPageClientArgs &args);

    bool removing() const { return m_removing; }

Q_SIGNALS:
    void info(const QString &text);
    void alert(const QString &text);
    /// Asks the view to open a link (already checked).
    void openLink(const QString &url);
    void removingChanged();

private:
    bool tooManyCalls();
    void dialEmployee(const ContactPageArgs &args, const QString &number);
    void callClientNumber(const Client &client, const QString &number);
    void copy(const QString &text, const QString &message);
    QCoro::Task<> remove(qint64 id);

    Collaborators m_c;
    bool m_removing = false;
};

} // namespace qv
