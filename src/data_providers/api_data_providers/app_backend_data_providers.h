#pragma once

// The small calls of the application back end: call statistics, cloud settings, the
// version check and the public address; and the two providers without operations.

#include "data_providers/api_data_providers/api_data_provider.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class Settings;

/// Sets the service's call-statistics flag of this program for a SIP line and project.
class CallStatisticDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    using APIDataProvider::APIDataProvider;
    /// True when the service answers "OK".
    QCoro::Task<bool> setQEVCallStatisticRedis(QString sipName, QString projectId);
};

/// Stores the settings document on the service.
class CloudSettingsDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    using APIDataProvider::APIDataProvider;
    QCoro::Task<bool> saveSettingsToCloud(QString login, Settings settings);
};

/// Asks whether a newer build exists and how urgent the update is.
class QEVVersionAPIDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    using APIDataProvider::APIDataProvider;
    /// "none" when no update exists, else the update's severity text.
    QCoro::Task<QString> checkQEVVersion(
        QString appName, QString branchName, QString version, QString commitHash, QString platform);
};

/// Asks the service for the computer's public address.
class ClientIpDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    using APIDataProvider::APIDataProvider;
    /// The first address of the answer, or none when the service answers null.
    QCoro::Task<std::optional<QString>> getClientIp();
};

/// Held by the push-approval repository; no operations on the desktop.
class PushApproveDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    using APIDataProvider::APIDataProvider;
};

/// Held by the call-control repository; no operations on the desktop.
class CallControlAPIDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    using APIDataProvider::APIDataProvider;
};

} // namespace qv
