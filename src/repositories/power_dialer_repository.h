#pragma once

#include <memory>

namespace qv {

class PowerDialerAPIDataProvider;
class UserDataProvider;

/// The repository of the power dialer's campaign rows of the signed-in agent.
class PowerDialerRepository
{
public:
    PowerDialerRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::unique_ptr<PowerDialerAPIDataProvider> provider);
    ~PowerDialerRepository();

    PowerDialerAPIDataProvider *provider() const { return m_provider.get(); }

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::unique_ptr<PowerDialerAPIDataProvider> m_provider;
};

} // namespace qv
