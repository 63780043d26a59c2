/*
 * Turns the debug screen's records into key and value rows. Build information, flags, user and
 * settings go through JSON and rowsOf(), which masks by key, flattens each value to text and then
 * masks that text; device rows are made straight from textOf(). The row methods compute from the
 * state's current fields at each call and store nothing.
 */
#include "bloc/settings/admin_debug/debug_state.h"

#include "app/app_logs.h"

namespace qv {

namespace {

// Of fixed length, so the mask doesn't tell how long the hidden value is.
const QString kMasked = QStringLiteral("********");

/// Keys whose values are passwords, API keys or access tokens.
bool isCredentialKey(const std::string &key)
{
    // Lower-cased because the marks are lower case and matched as substrings: "accessToken"
    // becomes "accesstoken", which contains "token". A new mark must be lower case too, or it
    // would match nothing.
    const QString lower = toQString(key).toLower();
    static const QStringList marks { QStringLiteral("password"), QStringLiteral("token"),
        QStringLiteral("apikey"), QStringLiteral("authkey"), QStringLiteral("secret") };
    return std::any_of(
        marks.begin(), marks.end(), [&lower](const QString &mark) { return lower.contains(mark); });
}

Json deviceJson(const std::optional<AudioDevice> &device)
{
    return device ? device->toJson() : Json();
}

Json devicesJson(const std::optional<QList<AudioDevice>> &devices)
{
    if (!devices)
        return Json();
    // Made an array explicitly, so an empty list shows as "[]" while an absent one shows as
    // "null".
    Json list = Json::array();
    for (const AudioDevice &device : *devices)
        list.push_back(device.toJson());
    return list;
}

} // namespace

DebugState DebugState::init(
    std::optional<AppInfo> appInfo, Settings settings, std::optional<User> user, Json debugFlags)
{
    DebugState state;
    // Must come before the settings are moved into the state below; afterwards the parameter no
    // longer reliably holds the override.
    state.registrationServer = RegistrationServer::dirty(settings.debugSettings().registrationServer());
    state.appInfo = std::move(appInfo);
    state.settings = std::move(settings);
    state.user = std::move(user);
    state.debugFlags = std::move(debugFlags);
    return state;
}

Json DebugState::maskCredentials(const Json &json)
{
    // Array items have no key of their own, so each is searched for nested objects.
    if (json.is_array()) {
        Json out = Json::array();
        for (const Json &item : json)
            out.push_back(maskCredentials(item));
        return out;
    }
    if (!json.is_object())
        return json;
    Json out = Json::object();
    for (auto it = json.begin(); it != json.end(); ++it) {
        // A credential key hides its whole value, even an object or array, without descending into
        // it. Null is kept, so a missing credential can be told from a hidden one:
        // {"user":{"token":"abc","id":5}} becomes {"user":{"token":"********","id":5}}, while
        // "token":null stays null.
        if (isCredentialKey(it.key()) && !it.value().is_null())
            out[it.key()] = toStdString(kMasked);
        else
            out[it.key()] = maskCredentials(it.value());
    }
    return out;
}

QString DebugState::textOf(const Json &value)
{
    // Taken directly because dump() would add quotes and escapes to a string.
    if (value.is_string())
        return toQString(value.get<std::string>());
    return toQString(value.dump());
}

QList<DebugRow> DebugState::rowsOf(const Json &object)
{
    QList<DebugRow> rows;
    if (!object.is_object())
        return rows;
    // Masking by key has to precede textOf(): once a nested object is flattened to text, its keys
    // can no longer be looked up.
    const Json masked = maskCredentials(object);
    for (auto it = masked.begin(); it != masked.end(); ++it) {
        // Credentials inside free text ("password=...") are masked as the log masks them.
        rows << DebugRow { toQString(it.key()), AppLogs::maskSecrets(textOf(it.value())) };
    }
    return rows;
}

QList<DebugRow> DebugState::appInfoRows() const
{
    return appInfo ? rowsOf(appInfo->toJson()) : QList<DebugRow> {};
}

QString DebugState::pushTokenText() const
{
    // The same word textOf() gives for an absent value, so missing data reads alike across the
    // rows.
    return pushToken ? *pushToken : QStringLiteral("null");
}

QList<DebugRow> DebugState::debugFlagRows() const
{
    return rowsOf(debugFlags);
}

QList<DebugRow> DebugState::accountRows() const
{
    return user ? rowsOf(user->toJson()) : QList<DebugRow> {};
}

QList<DebugRow> DebugState::storageRows() const
{
    return rowsOf(settings.toJson());
}

QList<DebugRow> DebugState::inputDeviceRows() const
{
    return { { QStringLiteral("defaultInputDevice"), textOf(deviceJson(defaultInputDevice)) },
        { QStringLiteral("inputDevices"), textOf(devicesJson(inputDevices)) } };
}

QList<DebugRow> DebugState::outputDeviceRows() const
{
    return { { QStringLiteral("defaultOutputDevice"), textOf(deviceJson(defaultOutputDevice)) },
        { QStringLiteral("outputDevices"), textOf(devicesJson(outputDevices)) } };
}

QList<DebugRow> DebugState::permissionRows() const
{
    // This desktop has none of the mobile platforms' permission states.
    static const char *const names[] = { "isIgnoringBatteryOptimizations", "isScheduleExactAlarmsAllowed",
        "isFullScreenIntentsAllowed", "isNotificationsAllowed", "isDrawOverlaysAllowed",
        "isRecordAudioAllowed", "isLockScreenShowNotifyAllowed", "isLockScreenPrivateNotifyAllowed",
        "soundEventsVisibility", "mutedEventsVisibility", "callsEventsVisibility" };
    QList<DebugRow> rows;
    for (const char *name : names)
        rows << DebugRow { QString::fromLatin1(name), QStringLiteral("null") };
    return rows;
}

QString DebugState::registrationServerError() const
{
    const auto error = registrationServer.error();
    return error ? validationMessage(*error) : QString();
}

QString DebugState::userRegistrationServer() const
{
    return user ? user->registrationServer() : QString();
}

} // namespace qv
