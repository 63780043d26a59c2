#pragma once

#include "models/app_info.h"
#include "models/inputs/validated_inputs.h"
#include "models/json.h"
#include "models/settings/audio_device.h"
#include "models/settings/settings.h"
#include "models/user.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/// One "key: value" row of the debug screen's lists.
struct DebugRow
{
    Q_GADGET
    QML_VALUE_TYPE(debugRow)
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(QString value MEMBER value CONSTANT)

public:
    QString key;
    QString value;
    bool operator==(const DebugRow &) const = default;
};

/**
 * @brief The debug screen's state: the stored build information, settings and user, the
 * registration-server override being edited with the outcome of the last edit, the push token,
 * the audio devices and the debug flags. The lists QML shows are built from these; credentials
 * are masked in them.
 */
struct DebugState
{
    Q_GADGET
    QML_VALUE_TYPE(debugState)
    Q_PROPERTY(QList<qv::DebugRow> appInfoRows READ appInfoRows CONSTANT)
    Q_PROPERTY(QString pushTokenText READ pushTokenText CONSTANT)
    Q_PROPERTY(QList<qv::DebugRow> pushTokenRows READ pushTokenRows CONSTANT)
    Q_PROPERTY(QList<qv::DebugRow> debugFlagRows READ debugFlagRows CONSTANT)
    Q_PROPERTY(QList<qv::DebugRow> accountRows READ accountRows CONSTANT)
    Q_PROPERTY(QList<qv::DebugRow> storageRows READ storageRows CONSTANT)
    Q_PROPERTY(QList<qv::DebugRow> inputDeviceRows READ inputDeviceRows CONSTANT)
    Q_PROPERTY(QList<qv::DebugRow> outputDeviceRows READ outputDeviceRows CONSTANT)
    Q_PROPERTY(QList<qv::DebugRow> permissionRows READ permissionRows CONSTANT)
    Q_PROPERTY(QString registrationServer READ registrationServerText CONSTANT)
    Q_PROPERTY(QString registrationServerError READ registrationServerError CONSTANT)
    Q_PROPERTY(QString userRegistrationServer READ userRegistrationServer CONSTANT)
    Q_PROPERTY(qv::DebugState::FormStatus formStatus MEMBER formStatus CONSTANT)

public:
    enum class FormStatus {
        initial,
        success,
        canceled,
        Initial = initial,
        Success = success,
        Canceled = canceled
    };
    Q_ENUM(FormStatus)

    std::optional<AppInfo> appInfo;
    Settings settings;
    std::optional<User> user;
    RegistrationServer registrationServer = RegistrationServer::pure();
    FormStatus formStatus = FormStatus::initial;
    std::optional<QString> pushToken;
    std::optional<AudioDevice> defaultInputDevice;
    std::optional<AudioDevice> defaultOutputDevice;
    std::optional<QList<AudioDevice>> inputDevices;
    std::optional<QList<AudioDevice>> outputDevices;
    /// The debug flags ("QEV_DEBUG", ...): a JSON object.
    Json debugFlags = Json::object();

    /// The first state over the stored records: the override as stored, flagged as edited.
    static DebugState init(std::optional<AppInfo> appInfo, Settings settings, std::optional<User> user,
        Json debugFlags = Json::object());

    QList<DebugRow> appInfoRows() const;
    QString pushTokenText() const;
    /// The one row "push token".
    QList<DebugRow> pushTokenRows() const { return { { QStringLiteral("push token"), pushTokenText() } }; }
    QList<DebugRow> debugFlagRows() const;
    QList<DebugRow> accountRows() const;
    QList<DebugRow> storageRows() const;
    QList<DebugRow> inputDeviceRows() const;
    QList<DebugRow> outputDeviceRows() const;
    QList<DebugRow> permissionRows() const;
    QString registrationServerText() const { return registrationServer.value(); }
    /// The translated error of an invalid override; empty while valid.
    QString registrationServerError() const;
    QString userRegistrationServer() const;

    bool operator==(const DebugState &) const = default;

    /// The rows of a JSON object, in its order; credentials' values masked.
    static QList<DebugRow> rowsOf(const Json &object);
    /// `json` with the value of every credential key replaced by asterisks, at any depth.
    static Json maskCredentials(const Json &json);
    /// The text form of a value: a string as it is, anything else as JSON; "null" for none.
    static QString textOf(const Json &value);
};

/// The debug screen's enumerations as QML reaches them: `DebugState.Success`.
namespace DebugStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(DebugState)
QML_NAMESPACE_EXTENDED(qv::DebugState)
} // namespace DebugStateEnums

} // namespace qv
