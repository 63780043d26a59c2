/*
 * Checks what the desktop grants the application and changes the two things it may change itself:
 * the autostart entry and the handlers of its URL schemes. check() asks the sound server, then the
 * notification service, then reads the desktop files through DesktopIntegration. The change
 * handlers act only on a loaded state, try their change and then go through recheck(), so the page
 * shows what the desktop holds now and not what was asked for. After a failed check those handlers
 * do nothing until a new load succeeds.
 */
#include "bloc/settings/permission_center/permission_center_settings_bloc.h"

#include "api/api_exception.h"
#include "bloc/settings/permission_center/desktop_integration.h"
#include "data_providers/system_data_providers/pulse_audio_devices_data_provider.h"

#include <QCoreApplication>
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace qv {

namespace {

// Bounds the wait for the notification service; a call that runs out of time ends as an error
// message instead of a reply.
constexpr int busTimeoutMs = 2000;

// Looks texts up in the "qv" translation context for the two check functions below, which belong
// to no QObject class.
QString tr(const char *text)
{
    return QCoreApplication::translate("qv", text);
}

// A missing microphone is a normal result, not an exception: the flag keeps its default of false
// and the detail says why.
QCoro::Task<> checkMicrophone(DesktopPermissions &permissions)
{
    const std::optional<PulseAudioDevicesDataProvider::ServerDefaults> defaults
        = co_await PulseAudioDevicesDataProvider::readServerDefaults();
    if (!defaults) {
        permissions.microphoneDetail = tr("The sound server does not answer");
        co_return;
    }
    // A monitor source records what the speakers play, not a microphone.
    if (defaults->source.isEmpty() || defaults->source.endsWith(QStringLiteral(".monitor"))) {
        permissions.microphoneDetail = tr("No microphone is connected");
        co_return;
    }
    permissions.microphone = true;
    permissions.microphoneDetail = defaults->source;
}

QCoro::Task<> checkNotifications(DesktopPermissions &permissions)
{
    // The bus the environment names, on a connection of its own: the shared session
    // connection may have been made before the process knew its bus and then stays broken.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // Qt keeps a named connection, so later checks with the same name get the existing one back.
    // Without an address in the environment the shared session connection is all there is to try.
    QDBusConnection bus = address.isEmpty()
        ? QDBusConnection::sessionBus()
        : QDBusConnection::connectToBus(address, QStringLiteral("qv-permission-center"));
    if (!bus.isConnected()) {
        permissions.notificationsDetail = tr("No desktop session bus");
        co_return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("GetServerInformation"));
    QDBusPendingCall pending = bus.asyncCall(call, busTimeoutMs);
    const QDBusMessage reply = co_await pending;
    // An error or a timeout comes back as a message of another type. The size is tested because
    // index 2 is read below: the service answers with name, vendor and version first, so "Demo",
    // "Acme", "1.2" is shown as "Demo 1.2".
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 3) {
        permissions.notificationsDetail = tr("No notification service is running on this desktop");
        co_return;
    }
    permissions.notifications = true;
    permissions.notificationsDetail
        = reply.arguments().at(0).toString() + QLatin1Char(' ') + reply.arguments().at(2).toString();
}

} // namespace

PermissionCenterSettingsBloc::PermissionCenterSettingsBloc(QString executable, QObject *parent)
    : AbstractLifecycleBloc(PermissionCenterSettingsState {}, parent)
    , m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(executable))
{
    startListeners();
    on<PermissionCenterSettingsLoadEvent>(&PermissionCenterSettingsBloc::onLoad);
    // Permission requests and link registrations carry no data, so a repeat dropped while one runs
    // loses nothing. Autostart events carry the wanted value and are taken in turn, so "on"
    // followed by "off" ends as off.
    on<PermissionCenterSettingsRequestPermissionsEvent>(
        &PermissionCenterSettingsBloc::onRequest, EventTransformer::droppable);
    on<PermissionCenterSettingsSetAutostartEvent>(
        &PermissionCenterSettingsBloc::onSetAutostart, EventTransformer::sequential);
    on<PermissionCenterSettingsRegisterUrlSchemesEvent>(
        &PermissionCenterSettingsBloc::onRegisterUrlSchemes, EventTransformer::droppable);
}

// The user may have changed the sound input or the desktop files while the application was in the
// background, so the page is read afresh, unless the bloc is already closed.
void PermissionCenterSettingsBloc::onResumedLifecycle()
{
    AbstractLifecycleBloc::onResumedLifecycle();
    if (!isClosed())
        load();
}

// The checks run one after another, so their waiting times add up. An exception from any of them
// leaves this coroutine, and the values gathered so far are lost; onLoad and recheck() turn it
// into the failed state.
QCoro::Task<DesktopPermissions> PermissionCenterSettingsBloc::check()
{
    DesktopPermissions permissions;
    co_await checkMicrophone(permissions);
    co_await checkNotifications(permissions);
    permissions.autostart = DesktopIntegration::isAutostartEnabled();
    permissions.unregisteredSchemes = DesktopIntegration::unregisteredSchemes();
    co_return permissions;
}

QCoro::Task<> PermissionCenterSettingsBloc::onLoad(PermissionCenterSettingsLoadEvent, Out out)
{
    log.d(this, QStringLiteral("_permissionCenterSettingsLoadEvent"));
    // The default state is "loading". It clears the old values and any action error, and makes the
    // handlers below ignore their events until the check is done.
    out(PermissionCenterSettingsState {});
    try {
        DesktopPermissions permissions = co_await check();
        // The bloc may have finished with this emitter while the check was suspended, so it is
        // asked again before anything is emitted.
        if (out.isDone())
            co_return;
        out(PermissionCenterSettingsState::loaded(std::move(permissions)));
    } catch (...) {
        log.e(this, QStringLiteral("_permissionCenterSettingsLoadEvent"),
            LogError::withStack(std::current_exception()));
        if (!out.isDone())
            out(PermissionCenterSettingsState::failed(exceptionText(std::current_exception())));
    }
}

QCoro::Task<> PermissionCenterSettingsBloc::onRequest(
    PermissionCenterSettingsRequestPermissionsEvent, Out out)
{
    if (state().status != PermissionCenterSettingsState::Status::loaded)
        co_return;
    co_await recheck(QStringLiteral("_permissionCenterSettingsRequestPermissionsEvent"), {}, out);
}

QCoro::Task<> PermissionCenterSettingsBloc::onSetAutostart(
    PermissionCenterSettingsSetAutostartEvent event, Out out)
{
    const QString handler = QStringLiteral("_permissionCenterSettingsSetAutostartEvent");
    if (state().status != PermissionCenterSettingsState::Status::loaded)
        co_return;
    // The text outlives the catch block because C++ allows no co_await inside a handler; the
    // recheck has to come after it. An empty text means the change went through.
    QString failure;
    try {
        DesktopIntegration::setAutostartEnabled(event.enabled, m_executable);
    } catch (const std::exception &error) {
        log.e(this, handler, LogError::withStack(std::current_exception()));
        failure = tr("Can't change the autostart entry: ") + QString::fromStdString(error.what());
    }
    co_await recheck(handler, failure, out);
}

QCoro::Task<> PermissionCenterSettingsBloc::onRegisterUrlSchemes(
    PermissionCenterSettingsRegisterUrlSchemesEvent, Out out)
{
    const QString handler = QStringLiteral("_permissionCenterSettingsRegisterUrlSchemesEvent");
    if (state().status != PermissionCenterSettingsState::Status::loaded)
        co_return;
    QString failure;
    try {
        DesktopIntegration::registerSchemes(m_executable);
    } catch (const std::exception &error) {
        log.e(this, handler, LogError::withStack(std::current_exception()));
        failure = tr("Can't register the links: ") + QString::fromStdString(error.what());
    }
    // Runs after a failure too: the page stays loaded, with the schemes that are still
    // unregistered and the reason beside them.
    co_await recheck(handler, failure, out);
}

// Unlike onLoad this emits no loading state, so the page keeps its present values until the new
// ones arrive. An empty `actionError` clears the message of an earlier failed change.
QCoro::Task<> PermissionCenterSettingsBloc::recheck(QString handler, QString actionError, Out out)
{
    log.d(this, handler);
    try {
        DesktopPermissions permissions = co_await check();
        if (out.isDone())
            co_return;
        PermissionCenterSettingsState next = PermissionCenterSettingsState::loaded(std::move(permissions));
        next.actionError = actionError;
        out(next);
    } catch (...) {
        log.e(this, handler, LogError::withStack(std::current_exception()));
        if (!out.isDone())
            out(PermissionCenterSettingsState::failed(exceptionText(std::current_exception())));
    }
}

} // namespace qv
