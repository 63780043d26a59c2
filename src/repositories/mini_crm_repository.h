#pragma once

#include <memory>

namespace qv {

class MiniCrmAPIDataProvider;
class UserDataProvider;

/// The repository of the agent's mini-CRM: clients, their contacts and notes.
class MiniCrmRepository
{
public:
    MiniCrmRepository(
        std::shared_ptr<UserDataProvider> userDataProvider, std::unique_ptr<MiniCrmAPIDataProvider> provider);
    ~MiniCrmRepository();

    MiniCrmAPIDataProvider *provider() const { return m_provider.get(); }

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::unique_ptr<MiniCrmAPIDataProvider> m_provider;
};

} // namespace qv
