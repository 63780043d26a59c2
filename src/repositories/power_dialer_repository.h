#pragma once

#include "models/calls/power_dialer.h"
#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

class PowerDialerAPIDataProvider;
class UserDataProvider;

/**
 * @brief The power dialer's campaign rows of the signed-in agent: the next row to call and
 * the acknowledgement of how its call ended.
 */
class PowerDialerRepository
{
public:
    PowerDialerRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::unique_ptr<PowerDialerAPIDataProvider> provider);
    ~PowerDialerRepository();

    PowerDialerAPIDataProvider *provider() const { return m_provider.get(); }

    /// The next campaign row of the agent's staff member. Throws without a stored user and
    /// passes the service's failures on.
    QCoro::Task<PowerDialer> getPowerDialerData();
    /// Acknowledges the row's call; the service's success flag (false without a stored user).
    QCoro::Task<bool> updateCallCompletionStatus(
        qint64 campaignRowId, PowerDialerCallCompletionStatus status);

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::unique_ptr<PowerDialerAPIDataProvider> m_provider;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
