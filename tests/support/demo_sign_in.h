#pragma once

#include "models/user.h"

namespace qv {
class AuthenticationRepository;
}

namespace qv::test {

/**
 * Signs the local service's demo agent in through `repository`, as the sign-in page does:
 * credentials, SIP login "1001" of the first account, then the authorisation that stores the
 * user. Returns the stored user; throws what a step throws.
 */
User signInDemoAgent(AuthenticationRepository &repository);

} // namespace qv::test
