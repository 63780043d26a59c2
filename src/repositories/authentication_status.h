#pragma once

#include "models/enum_names.h"

namespace qv {

/// The authentication state of the application, in declaration order.
enum class AuthenticationStatus {
    unknown,
    progress,
    authenticated,
    unauthenticated,
    conflictUnauthenticated
};

template<> struct EnumNames<AuthenticationStatus>
{
    static constexpr const char *type = "AuthenticationStatus";
    static constexpr std::array<const char *, 5> names { "unknown", "progress", "authenticated",
        "unauthenticated", "conflictUnauthenticated" };
};

} // namespace qv
