#pragma once

#include "app/app_routes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

/**
 * @brief What a conversation page offers for its client's mini-CRM card: a new card holding
 * the client's phone, the phone added to an existing card, the card edited, and the caller
 * information page; the same openers the call page uses.
 *
 *   ClientCardActions {
 *       navigator: root.navigator
 *       callerBloc: root.chatBloc
 *       onSaved: root.chatBloc.reload()
 *   }
 *
 * `saved` follows every form it opened (or the client picker in front of one) that closed after
 * a save; a form left by its back arrow says nothing. Each action answers the opened route's
 * id, or 0 when nothing was opened (no navigator, nothing to open).
 */
class ClientCardActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::AppNavigator *navigator READ navigator WRITE setNavigator NOTIFY changed)
    /// The controller of the page that asks; handed on to the client form.
    Q_PROPERTY(QObject *callerBloc READ callerBloc WRITE setCallerBloc NOTIFY changed)
    Q_PROPERTY(bool crmIntegrationExists MEMBER m_crmIntegrationExists NOTIFY changed)
    Q_PROPERTY(double projectId MEMBER m_projectId NOTIFY changed)

public:
    explicit ClientCardActions(QObject *parent = nullptr);

    AppNavigator *navigator() const { return m_navigator; }
    void setNavigator(AppNavigator *navigator);
    QObject *callerBloc() const { return m_callerBloc; }
    void setCallerBloc(QObject *callerBloc);

    /// The client form on a new client: `number` as its work phone, the name and visitor id when known.
    Q_INVOKABLE int createContact(const QString &number, const QString &fullName, const QString &clientId);
    /// The client form on the stored client `id`, opened for `number`.
    Q_INVOKABLE int editContact(double id, const QString &number);
    /// The contact book's client picker adding `number` to a chosen client.
    Q_INVOKABLE int addToExisting(const QString &number);
    /// The caller information page of the visitor `clientId` with the CRM panel for `number`.
    Q_INVOKABLE int showCallerInfo(const QString &clientId, const QString &number);

Q_SIGNALS:
    void changed();
    /// A client form this opened closed after saving the client.
    void saved();

private:
    int follow(int routeId);

    QPointer<AppNavigator> m_navigator;
    QPointer<QObject> m_callerBloc;
    bool m_crmIntegrationExists = false;
    double m_projectId = 0;
};

} // namespace qv
