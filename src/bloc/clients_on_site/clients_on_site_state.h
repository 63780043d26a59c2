#pragma once

#include "models/inside_info/client_on_site.h"
#include "models/user.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/// One visitor as the visitors list draws it.
struct ClientOnSiteRow
{
    Q_GADGET
    QML_VALUE_TYPE(clientOnSiteRow)
    /// The name, or the formatted number when the visitor gave none.
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    /// The numbered user picture chosen by the last character of the cleared number.
    Q_PROPERTY(QString picture MEMBER picture CONSTANT)
    Q_PROPERTY(QString currentPage MEMBER currentPage CONSTANT)
    Q_PROPERTY(QString duration MEMBER duration CONSTANT)
    Q_PROPERTY(QString number MEMBER number CONSTANT)
    Q_PROPERTY(QString clearedNumber MEMBER clearedNumber CONSTANT)
    Q_PROPERTY(QString clientId MEMBER clientId CONSTANT)
    /// The mini-CRM contact id, -1 when the visitor has none.
    Q_PROPERTY(double contactId MEMBER contactId CONSTANT)

public:
    QString title;
    QString name;
    QString picture;
    QString currentPage;
    QString duration;
    QString number;
    QString clearedNumber;
    QString clientId;
    double contactId = -1;

    bool operator==(const ClientOnSiteRow &) const = default;

    static ClientOnSiteRow fromVisitor(const ClientOnSite &visitor);
};

/**
 * @brief The visitors page's state: loading, the visitors loaded, or failed.
 *
 * Loading and error states are compared by their status alone; loaded states by the list
 * and the stored user.
 */
struct ClientsOnSiteState
{
    Q_GADGET
    QML_VALUE_TYPE(clientsOnSiteState)
    Q_PROPERTY(qv::ClientsOnSiteState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(QList<qv::ClientOnSiteRow> visitors READ visitors CONSTANT)
    Q_PROPERTY(QString error MEMBER error CONSTANT)
    /// The stored user's: what a row's client card actions offer and create the card in.
    Q_PROPERTY(bool crmIntegrationExists READ crmIntegrationExists CONSTANT)
    Q_PROPERTY(double projectId READ projectId CONSTANT)

public:
    enum class Status { loading, loaded, error, Loading = loading, Loaded = loaded, Error = error };
    Q_ENUM(Status)

    Status status = Status::loading;
    QList<ClientOnSite> list;
    std::optional<User> user;
    QString error;

    static ClientsOnSiteState loading() { return {}; }
    static ClientsOnSiteState loaded(QList<ClientOnSite> list, std::optional<User> user);
    static ClientsOnSiteState failed(QString error);
    ClientsOnSiteState copyWith(QList<ClientOnSite> list, std::optional<User> user) const
    {
        return loaded(std::move(list), std::move(user));
    }

    QList<ClientOnSiteRow> visitors() const;
    bool crmIntegrationExists() const { return user && user->crmIntegrationExists(); }
    double projectId() const { return user ? double(user->xProjectId()) : 0.0; }
    bool operator==(const ClientsOnSiteState &other) const;
};

/// The visitors page's enumerations as QML reaches them: `ClientsOnSiteState.Loaded`.
namespace ClientsOnSiteStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(ClientsOnSiteState)
QML_NAMESPACE_EXTENDED(qv::ClientsOnSiteState)
} // namespace ClientsOnSiteStateEnums

struct ClientsOnSiteLoadEvent
{ };
struct ClientsOnSiteDeferredUpdateEvent
{
    QList<ClientOnSite> list;
};

} // namespace qv
