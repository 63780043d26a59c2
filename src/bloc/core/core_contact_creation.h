#pragma once

#include "app/app_routes.h"
#include "bloc/contact_book/contact_book_bloc.h"

#include <QObject>
#include <QPointer>
#include <QtQmlIntegration>

namespace qv {

/**
 * @brief The main page's "Create new contact": the client form on a new client of the
 * signed-in project (one empty work phone, saving disabled until the agent has typed), and the
 * contact book's page 1 again, with its loading state, once the form has saved the client.
 *
 *   CoreContactCreation {
 *       id: creation
 *       navigator: root.navigator
 *       contactBookBloc: root.contactBookBloc
 *   }
 *   creation.open()
 *
 * Nothing is reloaded when the form is left without saving, or when this object has gone (the
 * main page closed) before the form.
 */
class CoreContactCreation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::AppNavigator *navigator MEMBER m_navigator NOTIFY changed)
    Q_PROPERTY(qv::ContactBookBloc *contactBookBloc MEMBER m_contactBook NOTIFY changed)

public:
    explicit CoreContactCreation(QObject *parent = nullptr);

    /// Opens the form; its route id, or 0 when the contact book has not loaded (nothing opens).
    Q_INVOKABLE int open();

Q_SIGNALS:
    void changed();

private:
    QPointer<AppNavigator> m_navigator;
    QPointer<ContactBookBloc> m_contactBook;
};

} // namespace qv
