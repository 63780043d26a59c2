#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/settings/user_debug/debug_log_access.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

/**
 * @brief The user debug page's state: an operation running, idle (with an outcome to report
 * or none) or failed with its message. The messages are translation keys, except the one that
 * carries the folder's path.
 */
struct SettingsDebugState
{
    Q_GADGET
    QML_VALUE_TYPE(settingsDebugState)
    Q_PROPERTY(qv::SettingsDebugState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(bool hasMessage READ hasMessage CONSTANT)

public:
    enum class Status { loading, loaded, error, Loading = loading, Loaded = loaded, Error = error };
    Q_ENUM(Status)

    Status status = Status::loaded;
    QString message;

    static SettingsDebugState loading() { return { Status::loading, {} }; }
    static SettingsDebugState loaded(const QString &message = {}) { return { Status::loaded, message }; }
    static SettingsDebugState failed(const QString &message) { return { Status::error, message }; }

    bool hasMessage() const { return !message.isEmpty(); }
    bool operator==(const SettingsDebugState &) const = default;
};

/// The page's enumerations as QML reaches them: `SettingsDebugState.Loading`.
namespace SettingsDebugStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(SettingsDebugState)
QML_NAMESPACE_EXTENDED(qv::SettingsDebugState)
} // namespace SettingsDebugStateEnums

struct SettingsDebugShareLogsEvent
{ };
struct SettingsDebugShowLogsEvent
{ };
struct SettingsDebugEraseLogsEvent
{ };

/**
 * @brief The user debug page's controller: shows the folder of the current log file on the
 * desktop, erases the log, or hands the log files over. Every outcome is a state; a state
 * with an outcome to report asks the page for its snack bar (SnackBarRequest).
 */
class SettingsDebugBloc : public QV_BLOC(Bloc<SettingsDebugState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The user debug page's route provides its controller.")
    Q_PROPERTY(qv::SettingsDebugState state READ state NOTIFY stateChanged)

public:
    explicit SettingsDebugBloc(DebugLogAccess logs, QObject *parent = nullptr);

    Q_INVOKABLE void shareLogs() { add(SettingsDebugShareLogsEvent {}); }
    Q_INVOKABLE void showLogs() { add(SettingsDebugShowLogsEvent {}); }
    Q_INVOKABLE void eraseLogs() { add(SettingsDebugEraseLogsEvent {}); }

private:
    using Out = Emitter<SettingsDebugState>;

    QCoro::Task<> onShareLogs(SettingsDebugShareLogsEvent event, Out out);
    QCoro::Task<> onShowLogs(SettingsDebugShowLogsEvent event, Out out);
    QCoro::Task<> onEraseLogs(SettingsDebugEraseLogsEvent event, Out out);

    /// Follows the controller's own states: a failure's alert, a done operation's notice.
    void presentOutcome();

    DebugLogAccess m_logs;
};

} // namespace qv
