#pragma once

#include "models/app_status.h"
#include "repositories/authentication_status.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <variant>

namespace qv {

/// Whether a user is signed in, as the whole application sees it.
struct AuthenticationState
{
    Q_GADGET
    QML_VALUE_TYPE(authenticationState)
    Q_PROPERTY(QString statusName READ statusName CONSTANT)
    Q_PROPERTY(bool authenticated READ authenticated CONSTANT)

public:
    AuthenticationStatus status = AuthenticationStatus::unknown;

    bool authenticated() const { return status == AuthenticationStatus::authenticated; }
    QString statusName() const { return enumName(status); }
    bool operator==(const AuthenticationState &other) const { return status == other.status; }
};

/// A status reported by the authentication repository.
struct AuthenticationStatusChanged
{
    AuthenticationStatus status = AuthenticationStatus::unknown;
};
/// The user chose "Logout".
struct AuthenticationLogoutRequested
{ };
/// Check the stored user against the service (a fresh sign-in with its credentials).
struct AuthenticationRefreshUser
{ };

/// A one-shot error alert for the main page (with a "Retry" that refreshes again).
struct AuthenticationPresentationError
{
    Q_GADGET
    QML_VALUE_TYPE(authenticationPresentationError)
    Q_PROPERTY(QString message MEMBER message CONSTANT)

public:
    QString message;
    bool operator==(const AuthenticationPresentationError &) const = default;
};

using AuthenticationPresentationEvent = std::variant<AuthenticationPresentationError>;

} // namespace qv
