/*
 * Keeps the demo messenger's dialogues in memory and produces the JSON answers about them. A fixed
 * seed table gives each dialogue a generated history, which reset copies into the store; from then
 * on messages, assignments and releases change only the store's copies. The order of the dialogues
 * carries meaning: the one with the newest activity is moved to the end, and the lists come out in
 * that order. A queued dialogue waits by id until assignFromQueue gives it a manager. Lookups by
 * an unknown id return empty or null results instead of failing.
 */
#include "demo_data_messenger.h"

#include <QDateTime>

#include <algorithm>
#include <map>

namespace ls::demo {

namespace {

// Seed of one dialogue; an empty string stands for a detail the customer has not given.
struct DemoDialog
{
    const char *id;
    const char *integration;
    const char *fio;
    const char *phone;
    const char *userName;
    // Number of entries makeHistory generates.
    int messages;
    bool queued = false; ///< waiting for a manager: the customer's messages only
};

// The order matters: reset gives later open rows later activity times, and queues the waiting rows
// as they are listed.
const DemoDialog kDialogs[] = {
    { "d-1004", "telnyx", "", "+380441230099", "", 40 },
    { "d-1003", "viber", "Olena Melnyk", "", "olena.m", 6 },
    { "d-1002", "chat", "", "", "Web visitor 88", 4 },
    { "d-1001", "telegram", "Marta Kovalenko", "+380441230007", "marta_k", 60 },
    // The queue, first in line first.
    { "d-1005", "telegram", "Taras Shevchuk", "+380441230021", "taras_sh", 2, true },
    { "d-1006", "viber", "Iryna Bondar", "", "iryna.b", 1, true },
    { "d-1007", "chat", "", "", "Web visitor 12", 1, true },
};

/// SMS dialogues are named after their provider, as the service names them; they carry text only.
bool isSmsProvider(const std::string &integration)
{
    // A name listed here also keeps system notes and media out of the generated history, and makes
    // head report an SMS number.
    return integration == "telnyx" || integration == "peoplefone" || integration == "didww"
        || integration == "turbosms";
}

// Searches the seeds only. Inside MessengerStore the member of the same name hides this one and
// searches the live dialogues.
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
    // Given in UTC, so the machine's time zone does not shift the history.
    return QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC).toSecsSinceEpoch();
}

Json timestamp(qint64 seconds)
{
    // The milliseconds are followed by three literal zeros to give six decimals, as in "2026-12-14
    // 09:00:00.000000".
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return Json { { "date", at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000")).toStdString() },
        { "timezone_type", 3 }, { "timezone", "UTC" } };
}

Json media(const std::string &dialogId, int index)
{
    // makeHistory passes 3, 7, 11, 15 and so on, which gives an image, a document, a voice file
    // and an image again. The index is also part of the id, so attachments of one dialogue stay
    // distinct.
    switch (index % 3) {
    case 0:
        // The image name is percent-encoded, unlike the other two: index 3 gives "photo%203.jpg".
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
    // Messages are 90 seconds apart and end just before the base time: 60 of them run from
    // 07:30:00 to 08:58:30.
    const qint64 start = baseSeconds() - qint64(dialog.messages) * 90;
    for (int i = 0; i < dialog.messages; ++i) {
        Json message = Json::object();
        // Numbering restarts in every dialogue, so an id is unique only within its own.
        message["message_id"] = std::to_string(100000 + i);
        // In a dialogue of 60 messages the notes fall on 17, 34 and 51.
        const bool system = i > 0 && i % 17 == 0 && !isSmsProvider(dialog.integration);
        // Even entries come from the customer and odd ones from the manager, which fits the
        // question and answer order of the texts.
        const bool fromManager = !dialog.queued && i % 2 == 1;
        message["text"] = system ? "Dialogue transferred" : kTexts[dialog.queued ? 0 : i % 7];
        // Every fourth entry carries a file, always on the manager's side as these indexes are
        // odd. Entry 51 would qualify too but is a system note, so it gets none.
        if (!system && !dialog.queued && i % 4 == 3 && !isSmsProvider(dialog.integration)) {
            message["media"] = Json::array({ media(dialog.id, i) });
            // Every second attachment, such as entries 7 and 15, comes without a caption.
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

Json dialogHistory(const std::string &dialogId)
{
    // Each history is generated once and handed out as a copy, so messages added to a store never
    // reach the cache and a reset brings back the original.
    static std::map<std::string, Json> cache;
    const DemoDialog *dialog = find(dialogId);
    if (!dialog)
        return Json::array();
    auto it = cache.find(dialogId);
    if (it == cache.end())
        it = cache.emplace(dialogId, makeHistory(*dialog)).first;
    return it->second;
}

MessengerStore::MessengerStore()
{
    reset();
}

void MessengerStore::reset()
{
    // All state goes together: queue ids must name dialogues in the list, and live message ids
    // start at "live-1" again.
    m_dialogs.clear();
    m_queue.clear();
    m_nextMessage = 0;
    // The open dialogues get 08:00, 08:10, 08:20 and 08:30 on the base day, so the list starts out
    // with the newest last.
    qint64 at = baseSeconds() - 3600;
    for (const auto &seed : kDialogs) {
        Dialog dialog;
        dialog.id = seed.id;
        dialog.integration = seed.integration;
        dialog.fio = seed.fio;
        dialog.phone = seed.phone;
        dialog.userName = seed.userName;
        if (seed.queued) {
            m_queue.push_back(dialog.id);
        } else {
            dialog.managerId = kManagerId;
            const bool chat = std::string(seed.integration) == "chat";
            // The preview is a set value and is not read from the generated history.
            dialog.lastMessage = chat ? "" : "Thank you!";
            dialog.lastMessageMediaType = chat ? Json("image") : Json(nullptr);
            dialog.transferredByFio = dialog.id == "d-1003" ? Json("Ivan Sample") : Json(nullptr);
            dialog.lastMessageTime = at;
            dialog.unreadCount = dialog.id == "d-1001" ? 2 : 0;
            at += 600;
        }
        dialog.history = dialogHistory(dialog.id);
        m_dialogs.push_back(std::move(dialog));
    }
}

// The pointer leads into m_dialogs, and moving a dialogue to the end leaves it on a different one.
// Callers must finish their changes before that.
MessengerStore::Dialog *MessengerStore::find(const std::string &dialogId)
{
    for (auto &dialog : m_dialogs) {
        if (dialog.id == dialogId)
            return &dialog;
    }
    return nullptr;
}

const MessengerStore::Dialog *MessengerStore::find(const std::string &dialogId) const
{
    // Casting away const lets both overloads share one search, which changes nothing itself.
    return const_cast<MessengerStore *>(this)->find(dialogId);
}

Json MessengerStore::openedDialogs(const std::string &managerId) const
{
    Json list = Json::array();
    for (const auto &dialog : m_dialogs) {
        // A closed dialogue has an empty manager id, so it matches no real manager.
        if (dialog.managerId != managerId)
            continue;
        Json json = Json::object();
        json["id"] = dialog.id;
        json["external_chat_id"] = "ext-" + dialog.id;
        json["userName"] = dialog.userName;
        json["integrationName"] = dialog.integration;
        // Drops the "d-" prefix: "d-1004" gives "GA1.1.1004". An id shorter than two characters
        // would throw.
        json["googleClientId"] = "GA1.1." + dialog.id.substr(2);
        json["fio"] = dialog.fio;
        json["phone"] = dialog.phone;
        json["lastMessage"] = dialog.lastMessage;
        json["lastMessageMediaType"] = dialog.lastMessageMediaType;
        json["direction"] = dialog.direction;
        json["transferredByFio"] = dialog.transferredByFio;
        json["lastMessageTime"] = dialog.lastMessageTime;
        json["unreadCount"] = dialog.unreadCount;
        list.push_back(std::move(json));
    }
    return list;
}

bool MessengerStore::isDialog(const std::string &dialogId) const
{
    return find(dialogId) != nullptr;
}

bool MessengerStore::isOpenWith(const std::string &dialogId, const std::string &managerId) const
{
    const Dialog *dialog = find(dialogId);
    return dialog && dialog->managerId == managerId;
}

const Json &MessengerStore::history(const std::string &dialogId) const
{
    // Static, because the function returns a reference and needs something lasting to refer to for
    // an unknown id. For a known one the reference is good only until the dialogues next change.
    static const Json none = Json::array();
    const Dialog *dialog = find(dialogId);
    return dialog ? dialog->history : none;
}

Json MessengerStore::head(const std::string &dialogId) const
{
    const Dialog *dialog = find(dialogId);
    if (!dialog)
        return Json::object();
    // The number given for SMS dialogues is the first one in smsNumbers; the two must be kept
    // equal.
    const bool sms = isSmsProvider(dialog->integration);
    return Json { { "client", "ext-" + dialog->id }, { "fio", dialog->fio }, { "phone", dialog->phone },
        { "smsNumber", sms ? Json("+380441110000") : Json(nullptr) },
        { "needIntroduce", dialog->fio.empty() } };
}

std::string MessengerStore::clientName(const std::string &dialogId) const
{
    const Dialog *dialog = find(dialogId);
    if (!dialog)
        return {};
    // Full name first, then user name, then phone: "d-1002" gives "Web visitor 88" and "d-1004",
    // with neither name, its phone number.
    if (!dialog->fio.empty())
        return dialog->fio;
    return dialog->userName.empty() ? dialog->phone : dialog->userName;
}

// Shared last step of the three add methods. It records the message, updates the preview fields
// and moves the dialogue to the end, so the reference passed in must not be used for that dialogue
// afterwards.
Json MessengerStore::append(
    Dialog &dialog, std::string text, bool fromManager, const std::string &sessionId, Json media)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Json message = Json::object();
    // The prefix keeps new ids apart from the numeric ones of the generated history.
    message["message_id"] = "live-" + std::to_string(++m_nextMessage);
    message["text"] = text;
    message["system"] = false;
    message["auto_closed"] = false;
    message["timestamp"] = timestamp(now);
    message["direction"] = fromManager ? "0" : "1";
    message["error"] = nullptr;
    message["dialog_session_id"] = sessionId;
    // The preview holds either a text or a media type, with the other null. The file type is read
    // before the media object is moved into the message.
    if (!media.is_null()) {
        dialog.lastMessage = nullptr;
        dialog.lastMessageMediaType = media.value("file_type", std::string("file"));
        message["media"] = Json::array({ std::move(media) });
    } else {
        dialog.lastMessage = text;
        dialog.lastMessageMediaType = nullptr;
    }
    dialog.history.push_back(message);
    dialog.direction = fromManager ? "0" : "1";
    // Any new message ends the note of who transferred the dialogue.
    dialog.transferredByFio = nullptr;
    dialog.lastMessageTime = now;
    // The dialogue with the newest activity comes last in the service's order.
    const auto at = std::find_if(
        m_dialogs.begin(), m_dialogs.end(), [&dialog](const Dialog &d) { return &d == &dialog; });
    // Moves one entry to the end and keeps the others in order: A B C D with B active becomes A C
    // D B.
    std::rotate(at, at + 1, m_dialogs.end());
    return message;
}

Json MessengerStore::addCustomerMessage(const std::string &dialogId, const std::string &text)
{
    Dialog *dialog = find(dialogId);
    if (!dialog)
        return nullptr;
    // Counted before append, which may leave this pointer on another dialogue.
    ++dialog->unreadCount;
    return append(*dialog, text, false, std::string());
}

Json MessengerStore::addManagerMessage(
    const std::string &dialogId, const std::string &text, const std::string &sessionId)
{
    Dialog *dialog = find(dialogId);
    if (!dialog)
        return nullptr;
    // An answer is written after reading what came before it.
    dialog->unreadCount = 0;
    return append(*dialog, text, true, sessionId);
}

Json MessengerStore::addManagerMedia(const std::string &dialogId, Json media)
{
    Dialog *dialog = find(dialogId);
    if (!dialog)
        return nullptr;
    dialog->unreadCount = 0;
    // A file is sent with an empty text and no session id.
    return append(*dialog, std::string(), true, std::string(), std::move(media));
}

bool MessengerStore::markRead(const std::string &dialogId)
{
    Dialog *dialog = find(dialogId);
    // True only when the count really changed, so a caller can tell a repeated read from the first
    // one.
    if (!dialog || dialog->unreadCount == 0)
        return false;
    dialog->unreadCount = 0;
    return true;
}

std::optional<std::string> MessengerStore::assignFromQueue(const std::string &managerId)
{
    if (m_queue.empty())
        return std::nullopt;
    // Copied, as the erase below destroys the queue's own string.
    const std::string id = m_queue.front();
    m_queue.erase(m_queue.begin());
    // Not checked for null: reset puts each queued id in m_dialogs too, and dialogues are removed
    // only there, together with the queue.
    Dialog *dialog = find(id);
    dialog->managerId = managerId;
    const Json &history = dialog->history;
    // The preview is the last message a person wrote; system notes are passed over, and with none
    // left it is empty.
    const Json *last = nullptr;
    for (const Json &message : history) {
        if (!message.value("system", false))
            last = &message;
    }
    dialog->lastMessage = last ? last->value("text", std::string()) : std::string();
    dialog->lastMessageMediaType = nullptr;
    dialog->direction = "1";
    dialog->lastMessageTime = QDateTime::currentSecsSinceEpoch();
    // The new manager has read nothing yet, so the whole history counts, including messages that
    // arrived during the wait.
    dialog->unreadCount = int(history.size());
    const auto at
        = std::find_if(m_dialogs.begin(), m_dialogs.end(), [&id](const Dialog &d) { return d.id == id; });
    // Last step, since the pointer above may refer to another dialogue after it.
    std::rotate(at, at + 1, m_dialogs.end());
    return id;
}

// With a manager id the dialogue is handed over, without one it is closed. Its place in the order,
// unread count and preview stay as they are, and an unknown id is ignored.
void MessengerStore::release(const std::string &dialogId, const std::optional<std::string> &toManagerId)
{
    Dialog *dialog = find(dialogId);
    if (!dialog)
        return;
    if (toManagerId) {
        dialog->managerId = *toManagerId;
        return;
    }
    // A closed dialogue leaves every list; its history stays readable.
    dialog->managerId = std::string();
}

Json templates()
{
    // Each template marks one text as its default. The second has a null name and only one
    // language, so a reader has to cope with both.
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
    // One row is an own number and the other a free one, so both kinds appear in the list.
    return Json::array({
        { { "n_alias", "+380441110000" }, { "integration", "telnyx" }, { "is_own_number", true },
            { "is_free_number", false } },
        { { "n_alias", "+493012340000" }, { "integration", "didww" }, { "is_own_number", false },
            { "is_free_number", true } },
    });
}

Json integrations()
{
    // The "integrationName" values are the same keys the dialogues use. One SMS provider is
    // disabled, which gives clients both states to show, and "chat" has no row.
    return Json::array({
        { { "integrationName", "telnyx" }, { "botName", "Telnyx SMS" }, { "isEnabled", true } },
        { { "integrationName", "telegram" }, { "botName", "@demo_shop_bot" }, { "isEnabled", true } },
        { { "integrationName", "didww" }, { "botName", "DIDWW" }, { "isEnabled", false } },
        { { "integrationName", "turbosms" }, { "botName", "TurboSMS" }, { "isEnabled", true } },
        { { "integrationName", "viber" }, { "botName", "Demo shop" }, { "isEnabled", true } },
    });
}

} // namespace ls::demo
