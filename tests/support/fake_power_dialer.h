#pragma once

#include "bloc/voip/voip_environment.h"
#include "models/enum_names.h"

#include <QStringList>

namespace qv::test {

/// A power dialer for the telephony controller's tests: its state is set by the test and
/// every request is written down ("pause", "start", "callEnded", "status ok").
class FakePowerDialer : public VoIPPowerDialer
{
public:
    bool isPowerDialerStarted() const override { return started; }
    Snapshot snapshot() const override;
    void setPause() override { calls << QStringLiteral("pause"); }
    void start(VoIPBloc *) override { calls << QStringLiteral("start"); }
    void callEnded(VoIPBloc *) override { calls << QStringLiteral("callEnded"); }
    void sendCallStatus(PowerDialerCallCompletionStatus status) override
    {
        calls << QStringLiteral("status ") + enumName(status);
    }

    bool started = false;
    bool loading = false; ///< snapshot() throws, as while the next row is fetched
    Snapshot state;
    QStringList calls;
};

} // namespace qv::test
