#pragma once

#include "app/app_routes.h"
#include "bloc/contact_book/contact_book_bloc.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

/**
 * @brief Opens the pages a contact-book row leads to, with the argument records those pages
 * take: the colleague's and the client's contact pages, the client form (edit, add a number),
 * the SMS chat and the caller information page. QML reaches it as `ContactBookPages`.
 *
 * Rows name their entry by what the view shows (an employee by extension, a client by its
 * position in the loaded list and its id): the record itself is read from the controller's
 * current state, so a page never opens for an entry the list no longer holds. Each call
 * answers the pushed route's id, or 0 when nothing was opened.
 */
class ContactBookPages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// The colleague's contact page, in the mode of the contact book that opened it.
    Q_INVOKABLE static int openEmployee(qv::AppNavigator *navigator, qv::ContactBookBloc *bloc,
        const QString &extensionNumber, bool isTransferCall, bool isNewCall);
    /// The client's contact page, with its menu unless the project has a CRM integration.
    Q_INVOKABLE static int openClient(
        qv::AppNavigator *navigator, qv::ContactBookBloc *bloc, int index, double clientId);
    /// The client form editing the client; `number` is the number it is opened for.
    Q_INVOKABLE static int editClient(qv::AppNavigator *navigator, qv::ContactBookBloc *bloc, int index,
        double clientId, const QString &number, QObject *callerBloc);
    /// The client form adding `number` to the client as a new phone.
    Q_INVOKABLE static int addNumberToClient(qv::AppNavigator *navigator, qv::ContactBookBloc *bloc,
        int index, double clientId, const QString &number, QObject *callerBloc);
    /// The SMS chat with `phone`.
    Q_INVOKABLE static int openSmsChat(
        qv::AppNavigator *navigator, const QString &phone, const QString &googleClientId);
    /// The caller information page of a visitor; without a number it has no CRM panel.
    Q_INVOKABLE static int openInsideInfo(
        qv::AppNavigator *navigator, const QString &clientId, const QString &number);
};

} // namespace qv
