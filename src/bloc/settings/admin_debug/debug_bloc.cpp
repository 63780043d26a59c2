/*
 * Drives the debug page's state. It starts from what the local store holds, then fills in the push
 * token and the audio devices through events the constructor adds. Handlers that change the state
 * emit an altered copy, and those that awaited something check isDone() before emitting. Failures
 * of awaited services are caught and logged in the handler, which leaves the state as it was.
 * Editing the registration server validates and stores it; save() is the separate step that puts
 * it to use by reconnecting the line.
 */
#include "bloc/settings/admin_debug/debug_bloc.h"

#include "app/permissions/app_permissions_manager.h"
#include "app/push_managers/app_push_manager.h"
#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/app_info_repository.h"
#include "repositories/audio_device_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "services/helpers/file_replacement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <stdexcept>

namespace qv {

// The base class is initialised before m_s, so readStored() still sees the services intact; only
// afterwards are they moved into the member. For the same reason readStored() takes them as a
// parameter instead of reading m_s.
DebugBloc::DebugBloc(DebugBlocServices services, QObject *parent)
    : Bloc(readStored(services), parent)
    , m_s(std::move(services))
{
    log.d(this, QStringLiteral("constructor"));
    on<LoadPushTokenDebugEvent>(&DebugBloc::onLoadPushToken);
    on<LoadDevicesDebugEvent>(&DebugBloc::onLoadDevices);
    on<ExportFileLogDebugEvent>(&DebugBloc::onExportFileLog);
    on<MobileExportFileLogDebugEvent>(&DebugBloc::onMobileExportFileLog);
    on<EraseFileLogDebugEvent>(&DebugBloc::onEraseFileLog);
    on<CheckPermissionsDebugEvent>(&DebugBloc::onCheckPermissions);
    on<RequestPermissionsDebugEvent>(&DebugBloc::onRequestPermissions);
    on<UpdateRegistrationServerDebugEvent>(&DebugBloc::onUpdateRegistrationServer);
    on<ReloadStateDebugEvent>(&DebugBloc::onReloadState);
    on<ThrowTestExceptionDebugEvent>(&DebugBloc::onThrowTestException);
    // Added after the registrations above, so the handlers are in place for them.
    add(LoadPushTokenDebugEvent {});
    add(LoadDevicesDebugEvent {});
    add(CheckPermissionsDebugEvent {});
}

// Builds a state without waiting for anything. A missing service gives its neutral value: no app
// info, default settings, no user, or an empty flag object. Used for the first state and again by
// onReloadState().
DebugState DebugBloc::readStored(const DebugBlocServices &s)
{
    // Reads of the local store only.
    std::optional<AppInfo> appInfo = s.appInfo ? s.appInfo->getAppInfo() : std::nullopt;
    Settings settings = s.settings ? s.settings->getSettings() : Settings::defaultState();
    std::optional<User> user = s.users ? s.users->getUser() : std::nullopt;
    Json flags = s.debugFlags ? s.debugFlags() : Json::object();
    return DebugState::init(std::move(appInfo), std::move(settings), std::move(user), std::move(flags));
}

void DebugBloc::exportLog(const QUrl &target)
{
    // Handlers work with file paths, so a remote or empty URL is dropped here and no event is
    // added.
    if (!target.isLocalFile() || target.toLocalFile().isEmpty()) {
        log.w(this, QStringLiteral("exportLog: not a local file"));
        return;
    }
    add(ExportFileLogDebugEvent { target.toLocalFile() });
}

void DebugBloc::save(bool confirmed)
{
    // Success is set by onUpdateRegistrationServer() for a valid address. In any other form status
    // the call does nothing, whether confirmed or not.
    if (state().formStatus != DebugState::FormStatus::success)
        return;
    const int calls = m_s.voip ? m_s.voip->state().callsCount() : 0;
    // With two calls up and no confirmation, the signal carries 2 and nothing is saved or
    // reconnected. The receiver has to call save(true) to go on; with no calls the question is
    // skipped.
    if (calls > 0 && !confirmed) {
        // Reconnecting the line ends every call on it: never without the agent's word.
        Q_EMIT reconnectConfirmationRequested(calls);
        return;
    }
    if (m_s.core)
        m_s.core->saveSettingsToCloud(true);
    if (m_s.voip)
        m_s.voip->reconnect();
    add(ReloadStateDebugEvent {});
}

QString DebugBloc::exportFileName()
{
    // Milliseconds keep the proposed names of successive exports apart.
    return QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".logs.txt");
}

QUrl DebugBloc::proposedExportFile() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(QDir(folder).filePath(exportFileName()));
}

QCoro::Task<> DebugBloc::onLoadPushToken(LoadPushTokenDebugEvent, Out out)
{
    log.d(this, QStringLiteral("_loadPushTokenDebugEvent"));
    try {
        std::optional<QString> token;
        if (m_s.push)
            token = co_await m_s.push->getPushToken();
        if (out.isDone())
            co_return;
        // Read after the await, not before, so that changes emitted while the token was on its way
        // are kept.
        DebugState next = state();
        next.pushToken = token;
        out(next);
    } catch (...) {
        log.e(
            this, QStringLiteral("_loadPushTokenDebugEvent"), LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> DebugBloc::onLoadDevices(LoadDevicesDebugEvent, Out out)
{
    log.d(this, QStringLiteral("_loadDevicesDebugEvent"));
    if (!m_s.audioDevices)
        co_return;
    try {
        // Asked together; each answer is awaited in turn.
        auto defaultInput = m_s.audioDevices->getDefaultInputDevice();
        auto defaultOutput = m_s.audioDevices->getDefaultOutputDevice();
        auto inputs = m_s.audioDevices->getInputDevices();
        auto outputs = m_s.audioDevices->getOutputDevices();
        const std::optional<AudioDevice> input = co_await defaultInput;
        const std::optional<AudioDevice> output = co_await defaultOutput;
        const std::optional<QList<AudioDevice>> inputList = co_await inputs;
        const std::optional<QList<AudioDevice>> outputList = co_await outputs;
        // Nothing is emitted until all four answers are in, so the defaults and the lists appear
        // in one change. If one request throws, none of the four fields is updated.
        if (out.isDone())
            co_return;
        DebugState next = state();
        next.defaultInputDevice = input;
        next.defaultOutputDevice = output;
        next.inputDevices = inputList;
        next.outputDevices = outputList;
        out(next);
    } catch (...) {
        log.e(this, QStringLiteral("_loadDevicesDebugEvent"), LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> DebugBloc::onExportFileLog(ExportFileLogDebugEvent event, Out)
{
    log.d(this, QStringLiteral("_exportFileLogDebugEvent"));
    try {
        const QString source = m_s.logs.logFilePath();
        // Having no log yet is an ordinary case: it ends quietly and the target is left alone.
        if (!QFileInfo::exists(source)) {
            log.d(this, QStringLiteral("_exportFileLogDebugEvent: there is no log file to export"));
            co_return;
        }
        // Both paths are made absolute first, so a relative spelling of the same path is
        // recognised as well. The throw lands in the catch below and ends as a log entry, before
        // any copying starts.
        if (QFileInfo(event.path).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
            throw std::runtime_error("the log file cannot be exported onto itself");
        // The save dialog has asked before replacing a file: the copy takes its place whole
        // or not at all (a failure leaves the chosen file as it was), and a link there is
        // replaced, never written through.
        FileReplacement::copy(source, event.path);
    } catch (...) {
        log.e(
            this, QStringLiteral("_exportFileLogDebugEvent"), LogError::withStack(std::current_exception()));
    }
    co_return;
}

QCoro::Task<> DebugBloc::onMobileExportFileLog(MobileExportFileLogDebugEvent, Out)
{
    log.d(this, QStringLiteral("_mobileExportFileLogDebugEvent"));
    try {
        // Awaited inside the try block, because a failure of the task is rethrown at the co_await
        // and would otherwise leave this handler.
        co_await m_s.logs.shareLogs();
    } catch (...) {
        log.e(this, QStringLiteral("_mobileExportFileLogDebugEvent"),
            LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> DebugBloc::onEraseFileLog(EraseFileLogDebugEvent, Out)
{
    log.d(this, QStringLiteral("_eraseFileLogDebugEvent"));
    try {
        co_await m_s.logs.deleteLogs();
    } catch (...) {
        log.e(this, QStringLiteral("_eraseFileLogDebugEvent"), LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> DebugBloc::onCheckPermissions(CheckPermissionsDebugEvent, Out)
{
    log.d(this, QStringLiteral("_checkPermissionsDebugEvent"));
    log.d(this, QStringLiteral("_checkPermissionsDebugEvent: unsupported platform, Android only"));
    // Emits nothing, so the state stays as it was. The co_return also makes this body a coroutine,
    // as it awaits nothing.
    co_return;
}

QCoro::Task<> DebugBloc::onRequestPermissions(RequestPermissionsDebugEvent, Out out)
{
    log.d(this, QStringLiteral("_requestPermissionsDebugEvent"));
    try {
        if (m_s.permissions)
            co_await m_s.permissions->requestForDebug();
        if (out.isDone())
            co_return;
        // The answer to the request is not stored in the state, which is emitted with its fields
        // unchanged.
        out(state());
    } catch (...) {
        log.e(this, QStringLiteral("_requestPermissionsDebugEvent"),
            LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> DebugBloc::onUpdateRegistrationServer(UpdateRegistrationServerDebugEvent event, Out out)
{
    log.d(this, QStringLiteral("_updateRegistrationServerDebugEvent"));
    try {
        DebugState next = state();
        next.registrationServer = RegistrationServer::dirty(event.text);
        if (next.registrationServer.isValid()) {
            if (m_s.settings) {
                // Taken from the repository, not from the state, so that other settings stored
                // since the page loaded are carried over when the changed copy is written back.
                const Settings stored = m_s.settings->getSettings();
                const Settings changed
                    = stored.copyWith({ .debugSettings = stored.debugSettings().copyWith(event.text) });
                // Stored before the state is emitted: the settings shown then match the store, and
                // a failed write skips the emit below.
                co_await m_s.settings->setSettings(changed);
                if (out.isDone())
                    co_return;
                next.settings = changed;
            }
            next.formStatus = DebugState::FormStatus::success;
        } else {
            // The rejected text stays in the emitted state while the stored settings keep their
            // old value. This status also makes save() refuse.
            next.formStatus = DebugState::FormStatus::canceled;
        }
        out(next);
    } catch (...) {
        log.e(this, QStringLiteral("_updateRegistrationServerDebugEvent"),
            LogError::withStack(std::current_exception()));
    }
}

QCoro::Task<> DebugBloc::onReloadState(ReloadStateDebugEvent, Out out)
{
    log.d(this, QStringLiteral("_reloadStateDebugEvent"));
    // The new state is built from the store alone, and the token and devices are not among its
    // inputs. The loads that the constructor started are therefore added again.
    out(readStored(m_s));
    add(LoadPushTokenDebugEvent {});
    add(LoadDevicesDebugEvent {});
    add(CheckPermissionsDebugEvent {});
    co_return;
}

QCoro::Task<> DebugBloc::onThrowTestException(ThrowTestExceptionDebugEvent, Out)
{
    log.d(this, QStringLiteral("_throwTestExceptionDebugEvent"));
    // Left to the controllers' failure path on purpose: it reaches the application's handler
    // of unexpected errors and so the error reporting, as a real failure would.
    throw std::runtime_error(testExceptionText);
    // Not reached, but its presence makes this function a coroutine: the exception is captured in
    // the returned task and surfaces where that is awaited, not at the call.
    co_return;
}

} // namespace qv
