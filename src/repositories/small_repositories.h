#pragma once

// The three small repositories of the back end: the version check, the daily call
// statistics flag and push approval (no operations on the desktop).

#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace qv {

class AppInfoDataProvider;
class UserDataProvider;

class VersionRepository : public QObject
{
    Q_OBJECT

public:
    VersionRepository(std::shared_ptr<AppInfoDataProvider> appInfo,
        std::unique_ptr<QEVVersionAPIDataProvider> provider, QObject *parent = nullptr);
    ~VersionRepository() override;

    /// The update's severity for the stored build information (the running build's while
    /// none is stored), or "none".
    QCoro::Task<QString> checkVersion();

private:
    std::shared_ptr<AppInfoDataProvider> m_appInfo;
    std::unique_ptr<QEVVersionAPIDataProvider> m_provider;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

class CallStatisticRepository : public QObject
{
    Q_OBJECT

public:
    CallStatisticRepository(std::unique_ptr<CallStatisticDataProvider> provider,
        std::shared_ptr<UserDataProvider> users, QObject *parent = nullptr);
    ~CallStatisticRepository() override;

    /// Sets the statistics flag for the stored user's SIP line and project.
    QCoro::Task<bool> setQEVCallStatisticRedis();

private:
    std::unique_ptr<CallStatisticDataProvider> m_provider;
    std::shared_ptr<UserDataProvider> m_users;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

class PushApproveRepository : public QObject
{
    Q_OBJECT

public:
    PushApproveRepository(std::unique_ptr<PushApproveDataProvider> provider,
        std::shared_ptr<UserDataProvider> users, QObject *parent = nullptr);
    ~PushApproveRepository() override;

private:
    std::unique_ptr<PushApproveDataProvider> m_provider;
    std::shared_ptr<UserDataProvider> m_users;
};

} // namespace qv
