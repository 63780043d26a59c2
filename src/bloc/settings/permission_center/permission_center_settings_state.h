#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration>

namespace qv {

/// What this desktop grants the application, as the permission centre checked it.
struct DesktopPermissions
{
    bool microphone = false;
    QString microphoneDetail; ///< the default input, or why there is none
    bool notifications = false;
    QString notificationsDetail; ///< the notification service's name, or why there is none
    bool autostart = false;
    QStringList unregisteredSchemes; ///< own URL schemes that do not open the program

    bool operator==(const DesktopPermissions &) const = default;
};

/// The permission centre's state: loading, loaded (the permissions) or failed (its text).
struct PermissionCenterSettingsState
{
    Q_GADGET
    QML_VALUE_TYPE(permissionCenterSettingsState)
    Q_PROPERTY(qv::PermissionCenterSettingsState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(QString error MEMBER error CONSTANT)
    Q_PROPERTY(bool microphone READ microphone CONSTANT)
    Q_PROPERTY(QString microphoneDetail READ microphoneDetail CONSTANT)
    Q_PROPERTY(bool notifications READ notifications CONSTANT)
    Q_PROPERTY(QString notificationsDetail READ notificationsDetail CONSTANT)
    Q_PROPERTY(bool autostart READ autostart CONSTANT)
    Q_PROPERTY(bool urlSchemesRegistered READ urlSchemesRegistered CONSTANT)
    Q_PROPERTY(QString unregisteredSchemes READ unregisteredSchemesText CONSTANT)
    /// Why the last change the agent asked for (autostart, link registration) failed.
    Q_PROPERTY(QString actionError MEMBER actionError CONSTANT)

public:
    // QML reads capitalised enumeration keys only: each key has a capitalised twin.
    enum class Status { loading, loaded, error, Loading = loading, Loaded = loaded, Error = error };
    Q_ENUM(Status)

    Status status = Status::loading;
    DesktopPermissions permissions;
    QString error;
    QString actionError;

    static PermissionCenterSettingsState loaded(DesktopPermissions permissions)
    {
        PermissionCenterSettingsState state;
        state.status = Status::loaded;
        state.permissions = std::move(permissions);
        return state;
    }
    static PermissionCenterSettingsState failed(QString text)
    {
        PermissionCenterSettingsState state;
        state.status = Status::error;
        state.error = std::move(text);
        return state;
    }

    bool microphone() const { return permissions.microphone; }
    QString microphoneDetail() const { return permissions.microphoneDetail; }
    bool notifications() const { return permissions.notifications; }
    QString notificationsDetail() const { return permissions.notificationsDetail; }
    bool autostart() const { return permissions.autostart; }
    bool urlSchemesRegistered() const { return permissions.unregisteredSchemes.isEmpty(); }
    QString unregisteredSchemesText() const
    {
        return permissions.unregisteredSchemes.join(QStringLiteral(", "));
    }

    bool operator==(const PermissionCenterSettingsState &) const = default;
};

namespace PermissionCenterSettingsStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(PermissionCenterSettingsState)
QML_NAMESPACE_EXTENDED(qv::PermissionCenterSettingsState)
} // namespace PermissionCenterSettingsStateEnums

struct PermissionCenterSettingsLoadEvent
{ };
struct PermissionCenterSettingsRequestPermissionsEvent
{ };
struct PermissionCenterSettingsSetAutostartEvent
{
    bool enabled = false;
};
struct PermissionCenterSettingsRegisterUrlSchemesEvent
{ };

} // namespace qv
