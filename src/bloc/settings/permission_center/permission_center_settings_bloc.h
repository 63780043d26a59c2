#pragma once

#include "bloc/bloc/abstract_lifecycle_bloc.h"
#include "bloc/settings/permission_center/permission_center_settings_state.h"

#include <QObject>
#include <QtQmlIntegration>

namespace qv {

/**
 * @brief The permission centre on a Linux desktop: what the application can check here and,
 * where the desktop leaves it to the application, change.
 *
 * The microphone is the sound server's default input (PulseAudio, also PipeWire's PulseAudio
 * service); notifications are the session bus's notification service; autostart is the XDG
 * autostart entry; links are the default handler of the program's own URL schemes. A Linux
 * desktop asks no permission for the microphone or notifications and has no shared contacts
 * book, so there is nothing to request: "request" checks again. Every check is bounded; the
 * page reloads when the application comes back to the foreground.
 */
class PermissionCenterSettingsBloc : public QV_BLOC(AbstractLifecycleBloc<PermissionCenterSettingsState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The permission centre's route provides its controller.")
    Q_PROPERTY(qv::PermissionCenterSettingsState state READ state NOTIFY stateChanged)

public:
    /// `executable` is the program an autostart or link entry starts (this process's by default).
    explicit PermissionCenterSettingsBloc(QString executable = {}, QObject *parent = nullptr);

    /// Reads everything the page shows; each check gives up after two seconds.
    static QCoro::Task<DesktopPermissions> check();

    Q_INVOKABLE void load() { add(PermissionCenterSettingsLoadEvent {}); }
    Q_INVOKABLE void requestPermissions() { add(PermissionCenterSettingsRequestPermissionsEvent {}); }
    Q_INVOKABLE void setAutostart(bool enabled)
    {
        add(PermissionCenterSettingsSetAutostartEvent { enabled });
    }
    Q_INVOKABLE void registerUrlSchemes() { add(PermissionCenterSettingsRegisterUrlSchemesEvent {}); }

    void onResumedLifecycle() override;

private:
    using Out = Emitter<PermissionCenterSettingsState>;

    QCoro::Task<> onLoad(PermissionCenterSettingsLoadEvent event, Out out);
    QCoro::Task<> onRequest(PermissionCenterSettingsRequestPermissionsEvent event, Out out);
    QCoro::Task<> onSetAutostart(PermissionCenterSettingsSetAutostartEvent event, Out out);
    QCoro::Task<> onRegisterUrlSchemes(PermissionCenterSettingsRegisterUrlSchemesEvent event, Out out);
    /// Checks again and shows the result with `actionError`.
    QCoro::Task<> recheck(QString handler, QString actionError, Out out);

    QString m_executable;
};

} // namespace qv
