#pragma once

#include "http_message.h"

#include <QStringList>

#include <string>
#include <vector>

namespace ls::demo {

/// Login names and passwords of the demo agent (also given in the README).
inline constexpr const char *kLogin = "agent";
inline constexpr const char *kEmailLogin = "agent@demo.quorvanta.test";
inline constexpr const char *kPassword = "telvano-demo";
/// The identity-provider id of the demo agent (web sign-in).
inline constexpr const char *kSocialId = "google-demo-agent";
/// The second demo agent (same password): a power-dialer campaign of her own and the
/// administrator's debug level.
inline constexpr const char *kDialerLogin = "dialer@demo.quorvanta.test";
inline constexpr const char *kDialerSip = "1005";
inline constexpr qint64 kDialerStaffId = 5004;

/// The demo agent's project memberships as the sign-in answer lists them.
Json accounts();
/// The second demo agent's membership (one project).
Json dialerAccounts();
/// The memberships of a sign-in login; an empty list for a login the service does not know.
Json accountsOf(const QString &login);
/// The membership a SIP login belongs to, with the login's owner; null when none does.
Json accountOfSip(const QString &sipLogin);
/// The SIP password the service issues for a SIP login.
QString sipPassword(const QString &sipLogin);

/// The rows of the second agent's campaign: numbers that the demo line's scripted phones
/// answer, refuse as busy and leave ringing (scripts/telephony campaign).
Json dialerCampaignRows();

/// Someone the project's CRM knows beyond the mini-CRM's cards.
struct CrmPerson
{
    qint64 id = 0;
    std::string firstName;
    std::string lastName;
    std::string leadId;
    QStringList numbers;
};
/// The CRM's own people: the caller of the demo line's scripted phone among them.
const std::vector<CrmPerson> &crmPeople();

/// The same number as the service matches them: the same digits (a leading "+" aside), or the
/// same last nine digits of two numbers that have nine or more.
bool sameNumber(const QString &a, const QString &b);

} // namespace ls::demo
