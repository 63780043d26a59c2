#pragma once

#include "http_message.h"

namespace ls::demo {

/// Login names and passwords of the demo agent (also given in the README).
inline constexpr const char *kLogin = "agent";
inline constexpr const char *kEmailLogin = "agent@demo.quorvanta.test";
inline constexpr const char *kPassword = "telvano-demo";
/// The identity-provider id of the demo agent (web sign-in).
inline constexpr const char *kSocialId = "google-demo-agent";

/// The agent's project memberships as the sign-in answer lists them.
Json accounts();
/// The SIP password the service issues for a SIP login.
QString sipPassword(const QString &sipLogin);
/// Staff of the demo project.
Json staff();
Json departments();
/// Custom statuses of the demo project.
Json statuses();

} // namespace ls::demo
