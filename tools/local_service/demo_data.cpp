/*
 * Supplies the demo's fixed accounts, campaign rows and CRM people, and finds them by sign-in
 * login, SIP login or phone number. The account lists are built anew on each call, so a caller may
 * change its copy. The other memberships start as copies of the first one and replace some fields,
 * so an edit to the first reaches them as well.
 */
#include "demo_data.h"

namespace ls::demo {

Json accounts()
{
    // Two projects; the agent may work with two SIP logins in the first one.
    Json first = {
        { "id", 101 },
        { "kongAuthKey", "demo-kong-key-101" },
        { "employeeFio", "Alex Demo" },
        { "veskId", "vesk-agent-7" },
        { "extensionNumber", "201" },
        { "staffId", 5001 },
        { "userId", 42 },
        { "server", "demo-sip" },
        { "registrationServer", "127.0.0.1" },
        { "host", "shop.demo.test" },
        { "departments",
            Json::array({ { { "id", 1 }, { "name", "Sales" } }, { { "id", 2 }, { "name", "Support" } } }) },
        { "sipForQev", Json::array({ "1001", "1002" }) },
        { "apiToken", "demo-api-token" },
        { "userSocialNetworkId", kSocialId },
        { "crmIntegrationExists", true },
        { "crmIntegrationEnabled", true },
        { "disableRequestContactsDataToCRM", false },
        { "hasAccessToPowerDialer", true },
        { "campaignsHasNumbersForPowerDialer", false },
        { "debugLevel", 0 },
        { "turnTtl", 4102444800 },
        { "turnPassword", "demo-turn-pass" },
        { "turnServers", Json::array({ "turn:127.0.0.1:3478" }) },
        { "wrapup_time", { { "enabled", true }, { "duration", 30 }, { "custom_status_id", 4 } } },
    };
    // Whatever is not replaced below, such as staffId, userId and the TURN settings, stays equal
    // to the first project's, as this is the same person in another project.
    Json second = first;
    second["id"] = 202;
    second["kongAuthKey"] = "demo-kong-key-202";
    second["veskId"] = nullptr;
    second["host"] = "agency.demo.test";
    second["sipForQev"] = Json::array({ "2001" });
    second["departments"] = Json::array({ { { "id", 3 }, { "name", "Front desk" } } });
    second["wrapup_time"] = nullptr;
    return Json::array({ first, second });
}

Json dialerAccounts()
{
    // A colleague of the demo agent (Olga Trial of the staff list) who works a campaign: no
    // messenger manager, no wrap-up between the dialer's calls, the administrator's debug level.
    Json account = accounts()[0];
    // The copied record keeps project id 101, which puts both agents in the same project.
    account["employeeFio"] = "Olga Trial";
    account["veskId"] = nullptr;
    account["extensionNumber"] = kDialerSip;
    account["staffId"] = kDialerStaffId;
    account["userId"] = 43;
    account["departments"] = Json::array();
    account["sipForQev"] = Json::array({ kDialerSip });
    account["userSocialNetworkId"] = nullptr;
    account["hasAccessToPowerDialer"] = true;
    account["campaignsHasNumbersForPowerDialer"] = true;
    account["debugLevel"] = 1;
    account["wrapup_time"] = nullptr;
    return Json::array({ account });
}

Json accountsOf(const QString &login)
{
    // The comparison is exact, case included, and the password plays no part here.
    if (login == QLatin1String(kLogin) || login == QLatin1String(kEmailLogin))
        return accounts();
    if (login == QLatin1String(kDialerLogin))
        return dialerAccounts();
    return Json::array();
}

Json accountOfSip(const QString &sipLogin)
{
    // The first match wins, with the main agent's projects searched first: "2001" gives project
    // 202, "1005" the dialer agent's membership.
    for (const Json &list : { accounts(), dialerAccounts() }) {
        for (const Json &account : list) {
            for (const Json &known : account["sipForQev"]) {
                if (QString::fromStdString(known.get<std::string>()) == sipLogin)
                    return account;
            }
        }
    }
    return Json();
}

// Computed for any login, known or not, by putting the login after a prefix macro that the build
// must define.
QString sipPassword(const QString &sipLogin)
{
    // The rule of config/telephony/lines.env, which the telephony plant's registrar checks.
    return QStringLiteral(QV_SIP_PASSWORD_PREFIX) + sipLogin;
}

Json dialerCampaignRows()
{
    return Json::array({
        Json { { "id", 501 }, { "phone_number", "5550101" }, { "fio", "Bohdan Answers" } },
        Json { { "id", 502 }, { "phone_number", "5550102" }, { "fio", "Beata Busy" } },
        Json { { "id", 503 }, { "phone_number", "5550103" }, { "fio", "Nadia Noanswer" } },
    });
}

const std::vector<CrmPerson> &crmPeople()
{
    // Static, so the returned reference stays valid between calls.
    static const std::vector<CrmPerson> people {
        // The demo line's scripted phone rings from 5550100; her office line is the other.
        { 301, "Petra", "Caller", "77", { QStringLiteral("5550100"), QStringLiteral("+493055500123") } },
    };
    return people;
}

namespace {

QString digits(const QString &number)
{
    // Drops "+", spaces and punctuation: "+49 (30) 55" becomes "493055".
    QString out;
    for (const QChar c : number) {
        if (c.isDigit())
            out += c;
    }
    return out;
}

} // namespace

bool sameNumber(const QString &a, const QString &b)
{
    const QString x = digits(a);
    const QString y = digits(b);
    // Without this, two withheld or purely textual numbers would count as equal.
    if (x.isEmpty() || y.isEmpty())
        return false;
    if (x == y)
        return true;
    // "+493055500123" and "03055500123" share the last nine digits "055500123", so the country
    // code and the leading zero do not matter. A short number such as "5550100" has to match in
    // full.
    return x.size() >= 9 && y.size() >= 9 && x.right(9) == y.right(9);
}

} // namespace ls::demo
