#include "demo_data_messenger.h"

#include <QDateTime>

#include <map>

namespace ls::demo {

namespace {

struct DemoDialog
{
    const char *id;
    const char *integration;
    const char *fio;
    const char *phone;
    const char *userName;
    int messages;
};

const DemoDialog kDialogs[] = {
    { "d-1004", "telnyx", "", "+380441230099", "", 40 },
    { "d-1003", "viber", "Olena Melnyk", "", "olena.m", 6 },
    { "d-1002", "chat", "", "", "Web visitor 88", 4 },
    { "d-1001", "telegram", "Marta Kovalenko", "+380441230007", "marta_k", 60 },
};

/// SMS dialogues are named after their provider, as the service names them; they carry text only.
bool isSmsProvider(const std::string &integration)
{
    return integration == "telnyx" || integration == "peoplefone" || integration == "didww"
        || integration == "turbosms";
}

const DemoDialog *find(const std::string &id)
{
    for (const auto &dialog : kDialogs) {
        if (id == dialog.id)
            return &dialog;
    }
    return nullptr;
}

/// A fixed base time, so that the demo history is the same on every run.
qint64 baseSeconds()
{
    return QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC).toSecsSinceEpoch();
}

Json timestamp(qint64 seconds)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return Json { { "date", at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000")).toStdString() },
        { "timezone_type", 3 }, { "timezone", "UTC" } };
}

Json media(const std::string &dialogId, int index)
{
    switch (index % 3) {
    case 0:
        return Json { { "id", "m-" + dialogId + "-" + std::to_string(index) },
            { "file_name", "photo%20" + std::to_string(index) + ".jpg" }, { "file_type", "image" },
            { "mime_type", "image/jpeg" }, { "size", 48213 + index }, { "status", 1 },
            { "thumbnail", true } };
    case 1:
        return Json { { "id", "m-" + dialogId + "-" + std::to_string(index) },
            { "file_name", "invoice-" + std::to_string(index) + ".pdf" }, { "file_type", "file" },
            { "mime_type", "application/pdf" }, { "size", 120400.0 }, { "status", 1 },
            { "thumbnail", false } };
    default:
        return Json { { "id", "m-" + dialogId + "-" + std::to_string(index) },
            { "file_name", "voice-" + std::to_string(index) + ".ogg" }, { "file_type", "audio" },
            { "mime_type", "audio/ogg" }, { "size", 9120 }, { "status", 1 }, { "thumbnail", false } };
    }
}

Json makeHistory(const DemoDialog &dialog)
{
    static const char *kTexts[] = { "Hello, I would like to know the price of the annual plan.",
        "Good morning! The annual plan costs 1,200 EUR.", "Does it include the call recordings?",
        "Yes, recordings are kept for twelve months.", "Great, please send me the invoice.", "Here it is.",
        "Thank you!" };
    Json list = Json::array();
    const qint64 start = baseSeconds() - qint64(dialog.messages) * 90;
    for (int i = 0; i < dialog.messages; ++i) {
        Json message = Json::object();
        message["message_id"] = std::to_string(100000 + i);
        const bool system = i > 0 && i % 17 == 0 && !isSmsProvider(dialog.integration);
        const bool fromManager = i % 2 == 1;
        message["text"] = system ? "Dialogue transferred" : kTexts[i % 7];
        if (!system && i % 4 == 3 && !isSmsProvider(dialog.integration)) {
            message["media"] = Json::array({ media(dialog.id, i) });
            if (i % 8 == 7)
                message["text"] = "";
        }
        message["system"] = system;
        message["auto_closed"] = false;
        message["timestamp"] = timestamp(start + qint64(i) * 90);
        message["direction"] = fromManager ? "0" : "1";
        message["error"] = nullptr;
        message["dialog_session_id"] = std::string("s-") + dialog.id;
        list.push_back(std::move(message));
    }
    return list;
}

} // namespace

Json openedDialogs()
{
    Json list = Json::array();
    qint64 at = baseSeconds() - 3600;
    for (const auto &dialog : kDialogs) {
        Json json = Json::object();
        json["id"] = dialog.id;
        json["external_chat_id"] = std::string("ext-") + dialog.id;
        json["userName"] = dialog.userName;
        json["integrationName"] = dialog.integration;
        json["googleClientId"] = "GA1.1." + std::string(dialog.id).substr(2);
        json["fio"] = dialog.fio;
        json["phone"] = dialog.phone;
        json["lastMessage"] = std::string(dialog.integration) == "chat" ? "" : "Thank you!";
        json["lastMessageMediaType"]
            = std::string(dialog.integration) == "chat" ? Json("image") : Json(nullptr);
        json["direction"] = "1";
        json["transferredByFio"] = std::string(dialog.id) == "d-1003" ? Json("Ivan Sample") : Json(nullptr);
        json["lastMessageTime"] = at;
        json["unreadCount"] = std::string(dialog.id) == "d-1001" ? 2 : 0;
        at += 600;
        list.push_back(std::move(json));
    }
    return list;
}

bool isDialog(const std::string &dialogId)
{
    return find(dialogId) != nullptr;
}

Json dialogHistory(const std::string &dialogId)
{
    static std::map<std::string, Json> cache;
    const DemoDialog *dialog = find(dialogId);
    if (!dialog)
        return Json::array();
    auto it = cache.find(dialogId);
    if (it == cache.end())
        it = cache.emplace(dialogId, makeHistory(*dialog)).first;
    return it->second;
}

Json dialogHead(const std::string &dialogId)
{
    const DemoDialog *dialog = find(dialogId);
    if (!dialog)
        return Json::object();
    const bool sms = isSmsProvider(dialog->integration);
    return Json { { "client", std::string("ext-") + dialog->id }, { "fio", dialog->fio },
        { "phone", dialog->phone }, { "smsNumber", sms ? Json("+380441110000") : Json(nullptr) },
        { "needIntroduce", std::string(dialog->fio).empty() } };
}

Json templates()
{
    return Json {
        { "templates",
            Json::array({
                { { "id", "t-1" }, { "name", "Greeting" },
                    { "texts",
                        Json::array({ { { "language", "en" }, { "text", "Hello! How can I help you today?" },
                                          { "default", true } },
                            { { "language", "uk" }, { "text", "Вітаю! Чим можу допомогти?" },
                                { "default", false } } }) } },
                { { "id", "t-2" }, { "name", nullptr },
                    { "texts",
                        Json::array({ { { "language", "en" },
                            { "text", "Thank you for your message, an agent will answer shortly." },
                            { "default", true } } }) } },
            }) },
        { "languagesList", Json::array({ "en", "uk" }) }
    };
}

Json smsNumbers()
{
    return Json::array({
        { { "n_alias", "+380441110000" }, { "integration", "telnyx" }, { "is_own_number", true },
            { "is_free_number", false } },
        { { "n_alias", "+493012340000" }, { "integration", "didww" }, { "is_own_number", false },
            { "is_free_number", true } },
    });
}

Json integrations()
{
    return Json::array({
        { { "integrationName", "telnyx" }, { "botName", "Telnyx SMS" }, { "isEnabled", true } },
        { { "integrationName", "telegram" }, { "botName", "@demo_shop_bot" }, { "isEnabled", true } },
        { { "integrationName", "didww" }, { "botName", "DIDWW" }, { "isEnabled", false } },
        { { "integrationName", "turbosms" }, { "botName", "TurboSMS" }, { "isEnabled", true } },
        { { "integrationName", "viber" }, { "botName", "Demo shop" }, { "isEnabled", true } },
    });
}

} // namespace ls::demo
