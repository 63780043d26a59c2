/*
 * Supplies JSON documents for settings, an account and a stored user, and a way to vary them key
 * by key. The account and settings texts are parsed again on each call, so a caller can change its
 * copy without affecting another test. The user document is built from the account document, so a
 * change to the account sample also reaches the user sample unless the key is removed or
 * overwritten there.
 */
#include "support/models_core_fixtures.h"

namespace qv::test {

Json sampleSettingsJson()
{
    // The value types are part of the sample: periods and limits are quoted numbers such as "14",
    // while the volume and window sizes are bare numbers. Tidying one into the other would change
    // which reading path a test exercises.
    return parseJson(QByteArrayLiteral(R"({
      "accountsSettings": {"accounts": []},
      "applicationSettings": {"alwaysOnTop": false, "lang": "uk", "appWidth": 520.5, "appHeight": 800.0},
      "notificationsAndSoundsSettings": {
        "ringtoneVolumeLevel": 55.5, "ringtoneFileName": "bell.mp3",
        "isMessengerPushNotificationEnabled": false,
        "isMessengerSoundNotificationOnDialogueEnabled": false,
        "isMessengerSoundNotificationOnMessageEnabled": true,
        "isCallSoundNotificationEnabled": false,
        "audioInput": {"id": "mic-1", "label": "USB Mic", "type": 0},
        "audioOutput": {"id": "spk-2", "label": "Speakers", "type": 1}},
      "ostrelSettings": {"periodInDays": "14", "sessionsLimit": "20", "enabledGeneralInfo": false,
        "enabledTopPagesForPeriod": true, "enabledAllSessionsForPeriod": false},
      "callHistorySettings": {"periodInDays": "30", "callsLimit": "50"},
      "voIPSettings": {"declineInbound": false, "userSTUNServer": "stun:stun.example.org:3478",
        "useTurn": true, "turnMode": "relay"},
      "powerDialerSettings": {"timeoutBetweenCalls": "15", "dialingDuration": "45", "isPriority": true},
      "debugSettings": {"registrationServer": "sip.example.org"},
      "mediaSettings": {"allowCellular": false},
      "hotkeysSettings": {"isAcceptCallEnabled": true, "isDeclineEndCallEnabled": true,
        "acceptCallKeyCode": 458760, "declineEndCallKeyCode": 458761}
    })"));
}

Json sampleAccountJson()
{
    // Nested lists, objects and a null under "pushTokens" sit beside plain values. "wrapup_time"
    // and its "custom_status_id" use underscores, unlike the camel-case keys around them.
    return parseJson(QByteArrayLiteral(R"({
      "id": 1234,
      "kongAuthKey": "kong-key",
      "employeeFio": "Olena Petrenko",
      "veskId": "vesk-77",
      "extensionNumber": "101",
      "staffId": 55,
      "userId": 42,
      "server": "sip-eu",
      "registrationServer": "reg.example.org",
      "host": "shop.example.org",
      "departments": [{"id": 1, "name": "Sales"}, {"id": 2, "name": "Support"}],
      "sipForQev": ["1001", "1002"],
      "apiToken": "api-token",
      "userSocialNetworkId": "g-999",
      "crmIntegrationExists": true,
      "crmIntegrationEnabled": true,
      "disableRequestContactsDataToCRM": false,
      "hasAccessToPowerDialer": true,
      "campaignsHasNumbersForPowerDialer": false,
      "pushTokens": {"fcm": "tok-1", "apns": null},
      "debugLevel": 1,
      "turnTtl": 1800000000,
      "turnPassword": "turn-secret",
      "turnServers": ["turn:127.0.0.1:3478"],
      "wrapup_time": {"enabled": true, "duration": 45, "custom_status_id": 9}
    })"));
}

Json sampleUserJson()
{
    Json json = sampleAccountJson();
    // The stored user differs from the account by this one removed key and by the keys added
    // below.
    json.erase("pushTokens");
    // A braced list whose items are all pairs starting with text becomes a JSON object, not an
    // array of arrays.
    json["appStatus"] = { { "id", 1 }, { "name", "Do not disturb (1h)" }, { "dndTimerValue", "oneHour" } };
    json["username"] = "olena@example.org";
    json["password"] = "secret-pass";
    json["qevPassword"] = "sip-pass";
    json["qevSip"] = "1001";
    json["loginType"] = "credentials";
    json["dndUntil"] = "2026-12-14T15:30:00.250";
    json["miniCrmAccess"] = { { "expired", "2026-12-31 23:59:59" }, { "token", "crm-token" } };
    return json;
}

Json patched(Json base, const Json &patch)
{
    // Only top-level keys are merged: a nested object in `patch` replaces the whole one in `base`.
    // Patching {"a":1,"b":2} with {"a":"<absent>","c":3} gives {"b":2,"c":3}. A null in `patch` is
    // stored as null and does not remove the key, and removing a key that `base` lacks does
    // nothing.
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.value().is_string() && it.value().get<std::string>() == "<absent>")
            base.erase(it.key());
        else
            base[it.key()] = it.value();
    }
    return base;
}

} // namespace qv::test
