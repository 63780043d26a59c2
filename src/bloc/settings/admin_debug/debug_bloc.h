#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/settings/admin_debug/debug_state.h"
#include "bloc/settings/user_debug/debug_log_access.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQmlIntegration>

#include <functional>

namespace qv {

class AppInfoRepository;
class AppPermissionsManager;
class AppPushManager;
class AudioDeviceRepository;
class CoreBloc;
class SettingsRepository;
class UserRepository;
class VoIPBloc;

struct LoadPushTokenDebugEvent
{ };
struct LoadDevicesDebugEvent
{ };
struct ExportFileLogDebugEvent
{
    QString path;
};
struct MobileExportFileLogDebugEvent
{ };
struct EraseFileLogDebugEvent
{ };
struct CheckPermissionsDebugEvent
{ };
struct RequestPermissionsDebugEvent
{ };
struct UpdateRegistrationServerDebugEvent
{
    QString text;
};
struct ReloadStateDebugEvent
{ };
struct ThrowTestExceptionDebugEvent
{ };

/// What the debug controller works with; the route fills it from the application.
struct DebugBlocServices
{
    AppInfoRepository *appInfo = nullptr;
    AudioDeviceRepository *audioDevices = nullptr;
    SettingsRepository *settings = nullptr;
    UserRepository *users = nullptr;
    AppPushManager *push = nullptr;
    AppPermissionsManager *permissions = nullptr;
    DebugLogAccess logs;
    /// The debug flags as JSON ("QEV_DEBUG", ...).
    std::function<Json()> debugFlags;
    /// The main page's controllers that "Save" drives (may be gone).
    QPointer<CoreBloc> core;
    QPointer<VoIPBloc> voip;
};

/**
 * @brief The administrator's debug screen: shows the stored build information, user and
 * settings, the push token, the audio devices and the permission states; edits the
 * registration-server override; exports or erases the log; raises a test failure for the
 * error reporting.
 *
 * "Save" of a valid override uploads the settings, reconnects the SIP line and reloads; while
 * calls are listed it first asks (reconnectConfirmationRequested), since reconnecting ends them.
 */
class DebugBloc : public QV_BLOC(Bloc<DebugState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The debug screen's route provides its controller.")
    Q_PROPERTY(qv::DebugState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString logFolder READ logFolder NOTIFY stateChanged)

public:
    /// The text of the failure raised for the error reporting.
    static constexpr const char *testExceptionText = "Test exception from debug";

    explicit DebugBloc(DebugBlocServices services, QObject *parent = nullptr);

    /// The log folder as shown ("Not set" when unknown).
    QString logFolder() const { return m_s.logs.folderText(); }

    Q_INVOKABLE void reload() { add(ReloadStateDebugEvent {}); }
    Q_INVOKABLE void updateRegistrationServer(const QString &text)
    {
        add(UpdateRegistrationServerDebugEvent { text });
    }
    /// Copies the current log file to a local file.
    Q_INVOKABLE void exportLog(const QUrl &target);
    Q_INVOKABLE void eraseLog() { add(EraseFileLogDebugEvent {}); }
    Q_INVOKABLE void throwTestException() { add(ThrowTestExceptionDebugEvent {}); }
    /// Uploads the settings, reconnects the line and reloads; with calls listed and without
    /// `confirmed`, only asks for the confirmation.
    Q_INVOKABLE void save(bool confirmed = false);
    /// The proposed name of an exported log: the UTC time in milliseconds and ".logs.txt".
    static QString exportFileName();
    /// That name in the documents folder, for the save dialog.
    Q_INVOKABLE QUrl proposedExportFile() const;

Q_SIGNALS:
    /// "Save" would end `calls` calls: the view asks the agent first.
    void reconnectConfirmationRequested(int calls);

private:
    using Out = Emitter<DebugState>;

    static DebugState readStored(const DebugBlocServices &services);

    QCoro::Task<> onLoadPushToken(LoadPushTokenDebugEvent event, Out out);
    QCoro::Task<> onLoadDevices(LoadDevicesDebugEvent event, Out out);
    QCoro::Task<> onExportFileLog(ExportFileLogDebugEvent event, Out out);
    QCoro::Task<> onMobileExportFileLog(MobileExportFileLogDebugEvent event, Out out);
    QCoro::Task<> onEraseFileLog(EraseFileLogDebugEvent event, Out out);
    QCoro::Task<> onCheckPermissions(CheckPermissionsDebugEvent event, Out out);
    QCoro::Task<> onRequestPermissions(RequestPermissionsDebugEvent event, Out out);
    QCoro::Task<> onUpdateRegistrationServer(UpdateRegistrationServerDebugEvent event, Out out);
    QCoro::Task<> onReloadState(ReloadStateDebugEvent event, Out out);
    QCoro::Task<> onThrowTestException(ThrowTestExceptionDebugEvent event, Out out);

    DebugBlocServices m_s;
};

} // namespace qv
