#pragma once

#include "models/call_history/call_abstract.h"
#include "models/user.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

class TelephonyDataStoreRepository;

/// One row of a calls list as the view draws it: every text already chosen and cut.
struct CallHistoryRow
{
    Q_GADGET
    QML_VALUE_TYPE(callHistoryRow)
    /// "incoming", "outgoing", "callback" or "internal": the name of the row's picture.
    Q_PROPERTY(QString callType MEMBER callType CONSTANT)
    /// The service's disposition ("ANSWERED", "NO ANSWER" ...), its own translation key.
    Q_PROPERTY(QString disposition MEMBER disposition CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(bool showNumber MEMBER showNumber CONSTANT)
    Q_PROPERTY(QString number MEMBER number CONSTANT)
    /// An own call that did not connect: drawn red.
    Q_PROPERTY(bool failed MEMBER failed CONSTANT)
    /// The duration (own calls) or the cut scheme name (missed calls).
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
    /// The whole scheme name of a missed call whose name was cut; empty otherwise.
    Q_PROPERTY(QString detailTooltip MEMBER detailTooltip CONSTANT)
    Q_PROPERTY(QString time MEMBER time CONSTANT)
    /// The other party as the service wrote it: what the call button dials.
    Q_PROPERTY(QString dialNumber MEMBER dialNumber CONSTANT)
    Q_PROPERTY(QString clearedNumber MEMBER clearedNumber CONSTANT)
    Q_PROPERTY(QString clientId MEMBER clientId CONSTANT)
    Q_PROPERTY(QString clientName MEMBER clientName CONSTANT)
    /// The mini-CRM contact id, -1 when the call has none.
    Q_PROPERTY(double contactId MEMBER contactId CONSTANT)

public:
    QString callType;
    QString disposition;
    QString name;
    bool showNumber = false;
    QString number;
    bool failed = false;
    QString detail;
    QString detailTooltip;
    QString time;
    QString dialNumber;
    QString clearedNumber;
    QString clientId;
    QString clientName;
    double contactId = -1;

    bool operator==(const CallHistoryRow &) const = default;

    static constexpr int nameLength = 40;
    static constexpr int schemeLength = 17;

    /// `store` names numbers the rows leave nameless (none: the formatted number is shown).
    static CallHistoryRow fromMyCall(const MyCall &call, const TelephonyDataStoreRepository *store);
    static CallHistoryRow fromMissedCall(const MissedCall &call, const TelephonyDataStoreRepository *store);
};

/**
 * @brief The call history's state: loading, both lists loaded, or failed.
 *
 * Loading and error states are compared by their status alone; loaded states by both lists,
 * the stored user and the telephony data store.
 */
struct CallHistoryState
{
    Q_GADGET
    QML_VALUE_TYPE(callHistoryState)
    Q_PROPERTY(qv::CallHistoryState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(QList<qv::CallHistoryRow> myCalls READ myCalls CONSTANT)
    Q_PROPERTY(QList<qv::CallHistoryRow> missedCalls READ missedCalls CONSTANT)
    Q_PROPERTY(QString error MEMBER error CONSTANT)
    /// The stored user's: what a row's client card actions offer and create the card in.
    Q_PROPERTY(bool crmIntegrationExists READ crmIntegrationExists CONSTANT)
    Q_PROPERTY(double projectId READ projectId CONSTANT)

public:
    enum class Status { loading, loaded, error, Loading = loading, Loaded = loaded, Error = error };
    Q_ENUM(Status)

    Status status = Status::loading;
    QList<MyCall> myCallsList;
    QList<MissedCall> missedCallsList;
    std::optional<User> user;
    const TelephonyDataStoreRepository *telephonyData = nullptr;
    QString error;

    static CallHistoryState loading() { return {}; }
    static CallHistoryState loaded(QList<MyCall> myCalls, QList<MissedCall> missedCalls,
        std::optional<User> user, const TelephonyDataStoreRepository *store);
    static CallHistoryState failed(QString error);

    /// A loaded state with the store and user given and the lists given or kept.
    CallHistoryState copyWith(const TelephonyDataStoreRepository *store, std::optional<User> user,
        std::optional<QList<MyCall>> myCalls = std::nullopt,
        std::optional<QList<MissedCall>> missedCalls = std::nullopt) const;

    QList<CallHistoryRow> myCalls() const;
    QList<CallHistoryRow> missedCalls() const;
    bool crmIntegrationExists() const { return user && user->crmIntegrationExists(); }
    double projectId() const { return user ? double(user->xProjectId()) : 0.0; }

    bool operator==(const CallHistoryState &other) const;
};

/// The call history's enumerations as QML reaches them: `CallHistoryState.Loaded`.
namespace CallHistoryStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(CallHistoryState)
QML_NAMESPACE_EXTENDED(qv::CallHistoryState)
} // namespace CallHistoryStateEnums

struct CallHistoryLoadEvent
{ };
struct CallHistoryDeferredUpdateMyCallsListEvent
{
    QList<MyCall> list;
};
struct CallHistoryDeferredUpdateMissedCallsListEvent
{
    QList<MissedCall> list;
};
struct CallHistoryRefreshWithContactBookEvent
{ };

} // namespace qv
