#include "support/demo_sign_in.h"

#include "repositories/authentication_repository.h"
#include "support/local_service_fixture.h"

namespace qv::test {

User signInDemoAgent(AuthenticationRepository &repository)
{
    const QString login = QStringLiteral("agent");
    const QString password = QStringLiteral("telvano-demo");
    const QString sip = QStringLiteral("1001");
    const auto accounts = runTask(repository.login(login, password, LoginType::credentials));
    const QString sipPassword = runTask(repository.authSips(
        login, password, { sip }, LoginType::credentials, accounts[0].id(), accounts[0].veskId()));
    const User user = User::fromAccount(accounts[0], AppStatus(), login, password, sipPassword, sip,
        std::nullopt, std::nullopt, LoginType::credentials);
    runTask(repository.authorization(user, accounts));
    return user;
}

} // namespace qv::test
