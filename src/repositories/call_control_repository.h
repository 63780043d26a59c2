#pragma once

#include <memory>

namespace qv {

class CallControlAPIDataProvider;
class UserDataProvider;

/// The repository of the service's call-control calls (none are used on the desktop yet).
class CallControlRepository
{
public:
    CallControlRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::unique_ptr<CallControlAPIDataProvider> provider);
    ~CallControlRepository();

    CallControlAPIDataProvider *provider() const { return m_provider.get(); }

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::unique_ptr<CallControlAPIDataProvider> m_provider;
};

} // namespace qv
