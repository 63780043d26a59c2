#pragma once

#include "http_message.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ls::demo {

/// The messenger id of the demo agent in the first project (the sign-in answer's "veskId").
inline constexpr const char *kManagerId = "vesk-agent-7";
/// Another manager of the project, to whom dialogues can be transferred.
inline constexpr const char *kOtherManagerId = "vesk-5003";
/// The dialogue with a long history (several pages of 25, media among them).
inline constexpr const char *kLongDialogId = "d-1001";

/// The seeded history of a demo dialogue, oldest first (system messages included); the same on
/// every run. The media area serves the files its messages name.
Json dialogHistory(const std::string &dialogId);
/// The project's answer templates.
Json templates();
/// The project's SMS numbers and integrations (messenger and SMS providers).
Json smsNumbers();
Json integrations();

/**
 * @brief What the messenger back end keeps of the demo project while the service runs: the
 * agent's open dialogues with their last message and unread count, the queue of dialogues
 * without a manager, and every dialogue's history with the messages customers wrote and the
 * agent sent since the start. reset() brings back the seeded state.
 */
class MessengerStore
{
public:
    MessengerStore();

    void reset();

    /// The open dialogues of a manager, in the service's order (oldest activity first).
    Json openedDialogs(const std::string &managerId) const;
    int queueCount() const { return int(m_queue.size()); }
    /// Whether the dialogue is known (open with a manager or waiting in the queue).
    bool isDialog(const std::string &dialogId) const;
    /// Whether the dialogue is one of this manager's open ones.
    bool isOpenWith(const std::string &dialogId, const std::string &managerId) const;
    /// The dialogue's whole history, oldest first.
    const Json &history(const std::string &dialogId) const;
    /// The client data that heads a history answer ("client", "fio", "phone", "smsNumber",
    /// "needIntroduce").
    Json head(const std::string &dialogId) const;
    /// The client's name as the messenger channel's news names it.
    std::string clientName(const std::string &dialogId) const;

    /// A customer's message: kept in the history, shown as the dialogue's last message, counted
    /// unread. The message as the service sends it.
    Json addCustomerMessage(const std::string &dialogId, const std::string &text);
    /// The agent's message: kept, shown as the last message; the dialogue counts as read.
    Json addManagerMessage(
        const std::string &dialogId, const std::string &text, const std::string &sessionId);
    /// The agent's attachment (one "media" entry as the history names it): kept, shown as the
    /// last message (by its kind, without text); the dialogue counts as read.
    Json addManagerMedia(const std::string &dialogId, Json media);
    /// The manager has read the dialogue's newest messages; true when there were unread ones.
    bool markRead(const std::string &dialogId);
    /// The first dialogue of the queue given to the manager; none when the queue is empty.
    std::optional<std::string> assignFromQueue(const std::string &managerId);
    /// The dialogue leaves its manager (closed, or handed to `toManagerId` when given).
    void release(const std::string &dialogId, const std::optional<std::string> &toManagerId = {});

private:
    struct Dialog
    {
        std::string id;
        std::string integration;
        std::string fio;
        std::string phone;
        std::string userName;
        std::optional<std::string> managerId; ///< none: waiting in the queue
        Json lastMessage; ///< text, or null for a picture
        Json lastMessageMediaType;
        std::string direction = "1";
        Json transferredByFio;
        qint64 lastMessageTime = 0;
        int unreadCount = 0;
        Json history = Json::array();
    };

    Dialog *find(const std::string &dialogId);
    const Dialog *find(const std::string &dialogId) const;
    Json append(Dialog &dialog, std::string text, bool fromManager, const std::string &sessionId,
        Json media = nullptr);

    std::vector<Dialog> m_dialogs; ///< open dialogues in the service's order, then the queue's
    std::vector<std::string> m_queue; ///< ids of the dialogues without a manager, first in line first
    int m_nextMessage = 0;
};

} // namespace ls::demo
