#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/calls/power_dialer.h"
#include "models/user.h"

#include <QCoro/QCoroTask>

namespace qv {

/**
 * @brief REST client of the power dialer: the agent's next campaign row and the
 * acknowledgement of how its call ended.
 */
class PowerDialerAPIDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    explicit PowerDialerAPIDataProvider(std::unique_ptr<ApiClient> client = {}, QObject *parent = nullptr);

    QCoro::Task<PowerDialer> getPowerDialerData(User user);
    /// True when the service answers `success` true.
    QCoro::Task<bool> postCallCompletionStatus(
        qint64 campaignRowId, PowerDialerCallCompletionStatus status, User user);

    /// Reads the row answer (public for its table of cases).
    static PowerDialer readRow(const Json &answer);

private:
    void setProjectHeaders(const User &user);
};

} // namespace qv
