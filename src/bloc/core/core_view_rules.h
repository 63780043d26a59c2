#pragma once

#include "bloc/core/core_state.h"
#include "bloc/voip/voip_state.h"
#include "models/app_status.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqml.h>

namespace qv {

/// The agent's status as the main page's views read it (`status.name`, `status.color`).
struct AppStatusForeign
{
    Q_GADGET
    QML_FOREIGN(qv::AppStatus)
    QML_VALUE_TYPE(appStatus)
};

/// Who is signed in, as the drawer and the app bar show it.
struct CoreAgentCard
{
    Q_GADGET
    QML_VALUE_TYPE(coreAgentCard)
    Q_PROPERTY(QString employeeFio MEMBER employeeFio CONSTANT)
    Q_PROPERTY(QString extensionNumber MEMBER extensionNumber CONSTANT)
    Q_PROPERTY(QString sip MEMBER sip CONSTANT)
    Q_PROPERTY(QString host MEMBER host CONSTANT)
    Q_PROPERTY(QStringList departments MEMBER departments CONSTANT)
    Q_PROPERTY(bool crmIntegrationExists MEMBER crmIntegrationExists CONSTANT)
    Q_PROPERTY(bool powerDialerStrip MEMBER powerDialerStrip CONSTANT)

public:
    QString employeeFio;
    QString extensionNumber;
    QString sip;
    QString host;
    QStringList departments;
    bool crmIntegrationExists = false;
    /// The account may run the power dialer and its campaigns have numbers to call.
    bool powerDialerStrip = false;

    static CoreAgentCard of(const User &user);
};

/**
 * @brief Which call bars show, from the telephony state: the bar of the call in
 * conversation, the bar of the call being set up, the waiting-count bar and the row of the
 * one held call; and the height the call page gives the bars (0, 60 or 120).
 */
struct CallBarsLayout
{
    Q_GADGET
    QML_VALUE_TYPE(callBarsLayout)
    Q_PROPERTY(bool activeBar MEMBER activeBar CONSTANT)
    Q_PROPERTY(bool callingBar MEMBER callingBar CONSTANT)
    Q_PROPERTY(bool waitingCountBar MEMBER waitingCountBar CONSTANT)
    Q_PROPERTY(bool heldRow MEMBER heldRow CONSTANT)
    Q_PROPERTY(int waitingCount MEMBER waitingCount CONSTANT)
    Q_PROPERTY(int callPageHeight MEMBER callPageHeight CONSTANT)
    Q_PROPERTY(bool autoOpenCallPage MEMBER autoOpenCallPage CONSTANT)

public:
    bool activeBar = false;
    bool callingBar = false;
    bool waitingCountBar = false;
    bool heldRow = false;
    int waitingCount = 0;
    int callPageHeight = 0;
    /// The controller asks for the call page, and the call that starts is not a dialer call.
    bool autoOpenCallPage = false;

    static CallBarsLayout of(const VoIPState &state, bool showActiveCallBar);
};

/**
 * @brief The main page's and the call page's rules that are more than a binding: the
 * status menu's choices, the agent card, the call bars' layout and the hang-up rule.
 * Stateless; every answer depends on its arguments only.
 */
class CoreViewRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static qv::CoreAgentCard agentCard(const qv::CoreState &state);
    /// The project's custom statuses have been loaded (the menu's do-not-disturb rows wait).
    Q_INVOKABLE static bool customStatusesLoaded(const qv::CoreState &state);
    /// The custom statuses the picker lists: the filtered ones, or all before any filter.
    Q_INVOKABLE static QList<qv::AppStatus> shownCustomStatuses(const qv::CoreState &state);
    /// The fixed status with this id (0 online, 1 one hour, 2 one day, 3 do not disturb).
    Q_INVOKABLE static qv::AppStatus fixedStatus(int id);
    /// The fixed status a status stands for in the menu: itself, or a custom status's
    /// equivalent by its timer.
    Q_INVOKABLE static int menuRowId(const qv::AppStatus &status);
    /// A custom status with the timer of the menu row `rowId` (1, 2 or 3).
    Q_INVOKABLE static qv::AppStatus withRowTimer(const qv::AppStatus &status, int rowId);
    /// The badge drawn on the avatar: "dot", "dndOneHour", "dndAllDay" or "dnd".
    Q_INVOKABLE static QString badgeKind(const qv::AppStatus &status);
    /// Shows the do-not-disturb alert for this new status (unlimited or custom only).
    Q_INVOKABLE static bool warnsOfDnd(const qv::AppStatus &status);
    Q_INVOKABLE static qv::CallBarsLayout callBars(const qv::VoIPState &state, bool showActiveCallBar);
    /// The hang-up button declines (true) or ends (false) this call.
    Q_INVOKABLE static bool hangUpDeclines(const qv::VoIPCall &call);
    /// The id of the client card that holds the call's number (0 when none).
    Q_INVOKABLE static double contactId(const qv::VoIPCall &call);
    /// The number without formatting (digits, and a leading "+").
    Q_INVOKABLE static QString clearedNumber(const QString &number);
    /// Where a newer version of the application is downloaded.
    Q_INVOKABLE static QString downloadUrl();
    /// The number as the call views show a caller or a callee.
    Q_INVOKABLE static QString prettyNumber(const QString &number);
};

} // namespace qv
