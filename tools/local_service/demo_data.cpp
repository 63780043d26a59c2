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

QString sipPassword(const QString &sipLogin)
{
    // The rule of config/telephony/lines.env, which the telephony plant's registrar checks.
    return QStringLiteral(QV_SIP_PASSWORD_PREFIX) + sipLogin;
}

Json staff()
{
    return Json::array({
        { { "id", 5001 }, { "fio", "Alex Demo" }, { "sip", "1001" }, { "department_id", 1 },
            { "status", "online" } },
        { { "id", 5002 }, { "fio", "Maria Example" }, { "sip", "1003" }, { "department_id", 1 },
            { "status", "dnd" } },
        { { "id", 5003 }, { "fio", "Ivan Sample" }, { "sip", "1004" }, { "department_id", 2 },
            { "status", "online" } },
    });
}

Json departments()
{
    return Json::array({ { { "id", 1 }, { "name", "Sales" } }, { { "id", 2 }, { "name", "Support" } },
        { { "id", 3 }, { "name", "Front desk" } } });
}

Json statuses()
{
    return Json::array({ { { "id", 4 }, { "name", "Wrap-up" } }, { { "id", 5 }, { "name", "Lunch" } },
        { { "id", 6 }, { "name", "Meeting" } } });
}

} // namespace ls::demo
