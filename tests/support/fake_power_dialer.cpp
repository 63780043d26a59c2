/*
 * Answers snapshot() from the test's own fields, with `loading` taking precedence over `state`.
 */
#include "support/fake_power_dialer.h"

#include <stdexcept>

namespace qv::test {

VoIPPowerDialer::Snapshot FakePowerDialer::snapshot() const
{
    if (loading)
        throw std::runtime_error("the power dialer loads its next row");
    return state;
}

} // namespace qv::test
