/*
 * Runs the debug page's three log actions through DebugLogAccess and reports how each ended. A
 * handler emits loading, does its work and emits loaded or failed; presentOutcome() listens to the
 * state changes and turns the outcome into a snack bar. The loading state in between keeps two
 * equal outcomes in a row apart, so the second is a change of its own.
 */
#include "bloc/settings/user_debug/settings_debug_bloc.h"

#include "bloc/bloc/snack_bar_request.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace qv {

SettingsDebugBloc::SettingsDebugBloc(DebugLogAccess logs, QObject *parent)
    : Bloc(SettingsDebugState::loaded(), parent)
    , m_logs(std::move(logs))
{
    on<SettingsDebugShareLogsEvent>(&SettingsDebugBloc::onShareLogs);
    on<SettingsDebugShowLogsEvent>(&SettingsDebugBloc::onShowLogs);
    on<SettingsDebugEraseLogsEvent>(&SettingsDebugBloc::onEraseLogs);
    // Connected after the base class has its initial state, so only later changes are presented.
    connect(this, &BlocBase::stateChanged, this, &SettingsDebugBloc::presentOutcome);
}

void SettingsDebugBloc::presentOutcome()
{
    // The whole message is the lookup key. One without a translation comes back as it is, which is
    // how a text ending in a folder path still gets through.
    const QString text = QCoreApplication::translate("qv", state().message.toUtf8().constData());
    if (state().status == SettingsDebugState::Status::error)
        present(QVariant::fromValue(SnackBarRequest::alert(text)));
    else if (state().status == SettingsDebugState::Status::loaded && state().hasMessage())
        present(QVariant::fromValue(SnackBarRequest::info(text + QLatin1Char('\n'))));
}

QCoro::Task<> SettingsDebugBloc::onShareLogs(SettingsDebugShareLogsEvent, Out out)
{
    log.d(this, QStringLiteral("_settingsDebugShareLogsEvent"));
    out(SettingsDebugState::loading());
    try {
        co_await m_logs.shareLogs();
        // The emitter may be done by the time the awaited work returns, so it is asked before the
        // result goes out.
        if (out.isDone())
            co_return;
        out(SettingsDebugState::loaded());
    } catch (...) {
        log.e(this, QStringLiteral("_settingsDebugShareLogsEvent"),
            LogError::withStack(std::current_exception()));
        out(SettingsDebugState::failed(QStringLiteral("Failed to share log file")));
    }
}

QCoro::Task<> SettingsDebugBloc::onShowLogs(SettingsDebugShowLogsEvent, Out out)
{
    log.d(this, QStringLiteral("_settingsDebugShowLogsEvent"));
    out(SettingsDebugState::loading());
    try {
        const QFileInfo file(m_logs.logFilePath());
        // Tested first because opening the folder would succeed even if the log file in it were
        // missing.
        if (!file.exists()) {
            out(SettingsDebugState::failed(QStringLiteral("No log file found")));
            co_return;
        }
        // The folder without the file name: "/a/logs/appLogs-latest.log" gives "/a/logs".
        const QString folder = file.absolutePath();
        // The desktop's file manager stands in for the system explorer; when none opens,
        // the agent still learns where the file is.
        if (!m_logs.openFolder(QUrl::fromLocalFile(folder))) {
            log.e(this, QStringLiteral("_settingsDebugShowLogsEvent open folder"),
                LogError(QStringLiteral("no file manager opened the folder"), currentStackTrace()));
            // Reported as loaded, not failed: the file exists, and the path in the message lets
            // the agent open it by hand.
            out(SettingsDebugState::loaded(QStringLiteral("Log file location: ") + folder));
            co_return;
        }
        out(SettingsDebugState::loaded(QStringLiteral("Opened folder containing log file")));
    } catch (...) {
        log.e(this, QStringLiteral("_settingsDebugShowLogsEvent"),
            LogError::withStack(std::current_exception()));
        out(SettingsDebugState::failed(QStringLiteral("Failed to open log file location")));
    }
    co_return;
}

QCoro::Task<> SettingsDebugBloc::onEraseLogs(SettingsDebugEraseLogsEvent, Out out)
{
    log.d(this, QStringLiteral("_settingsDebugEraseLogsEvent"));
    out(SettingsDebugState::loading());
    try {
        // A failure arrives as an exception from the awaited task, so the success message below is
        // reached only when erasing did not throw.
        co_await m_logs.deleteLogs();
        if (out.isDone())
            co_return;
        out(SettingsDebugState::loaded(QStringLiteral("Log file erased successfully")));
    } catch (...) {
        log.e(this, QStringLiteral("_settingsDebugEraseLogsEvent"),
            LogError::withStack(std::current_exception()));
        out(SettingsDebugState::failed(QStringLiteral("Failed to erase log file")));
    }
}

} // namespace qv
