#pragma once

#include "bloc/login/login_bloc.h"

#include <QObject>
#include <QtQmlIntegration>

namespace qv {

/**
 * @brief The sign-in page's hold on its controller: makes a LoginBloc over the root's
 * authentication repository when the page is made, and closes it when the page goes.
 *
 * The controller is deleted once its close has finished, so handlers that still run never
 * find it gone.
 */
class LoginSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::LoginBloc *bloc READ bloc CONSTANT)
    Q_PROPERTY(QString forgotPasswordUrl READ forgotPasswordUrl CONSTANT)
    Q_PROPERTY(QString termsUrl READ termsUrl CONSTANT)
    Q_PROPERTY(QString privacyUrl READ privacyUrl CONSTANT)
    Q_PROPERTY(QString email READ email CONSTANT)

public:
    explicit LoginSession(QObject *parent = nullptr);
    /// A session over a given repository (null: the root's).
    explicit LoginSession(AuthenticationRepository *repository, QObject *parent = nullptr);
    ~LoginSession() override;

    LoginBloc *bloc() const { return m_bloc; }
    /// The configured addresses that the page links to.
    static QString forgotPasswordUrl();
    static QString termsUrl();
    static QString privacyUrl();
    static QString email();

private:
    LoginBloc *m_bloc = nullptr;
};

} // namespace qv
