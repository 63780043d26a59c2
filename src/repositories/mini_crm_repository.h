#pragma once

#include "models/user.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

class MiniCrmAPIDataProvider;
class UserDataProvider;

/**
 * The stored user with a mini-CRM token that stays valid for at least one more minute: a
 * user without a token, or whose token ends sooner, gets a new one from the mini-CRM
 * (stored with the user). Fails when no user is stored or no token can be had.
 */
QCoro::Task<User> refreshMiniCrmUser(UserDataProvider &users, MiniCrmAPIDataProvider &provider);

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
