#pragma once

#include "models/json.h"
#include "models/messenger/messenger_dialog_chat_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

class DialogUpdateResult;

/// One open dialogue with a page of messages (system messages dropped).
class MessengerDialogChat
{
public:
    struct Fields
    {
        QString dialogId;
        QList<MessengerDialogChatMessage> messages;
        QString client;
        QString fio;
        QString phone;
        std::optional<QString> smsNumber;
        bool needIntroduce = false;
        bool isLastMessages = false;
        bool operator==(const Fields &) const = default;
    };

    MessengerDialogChat() = default;
    explicit MessengerDialogChat(Fields fields)
        : m(std::move(fields))
    { }

    /// Reads a history answer; `dialogId` is the id the history was asked for.
    static MessengerDialogChat fromJson(const Json &json, const QString &dialogId);
    Json toJson() const;

    /// A copy with the given values replaced; dialogId, client, smsNumber and
    /// needIntroduce are always kept.
    MessengerDialogChat copyWith(std::optional<QString> fio = {}, std::optional<bool> isLastMessages = {},
        std::optional<QList<MessengerDialogChatMessage>> messages = {},
        std::optional<QString> phone = {}) const;

    /// Replaces, by id, an attachment that is not yet uploaded in every message that
    /// holds it; the last message so changed is reported.
    DialogUpdateResult updateMessageMediaIfNeeded(const MessengerDialogMedia &media) const;

    const QString &dialogId() const { return m.dialogId; }
    const QList<MessengerDialogChatMessage> &messages() const { return m.messages; }
    const QString &client() const { return m.client; }
    const QString &fio() const { return m.fio; }
    const QString &phone() const { return m.phone; }
    const std::optional<QString> &smsNumber() const { return m.smsNumber; }
    bool needIntroduce() const { return m.needIntroduce; }
    bool isLastMessages() const { return m.isLastMessages; }
    /// `fio` when not empty, else `client`.
    QString clientName() const { return m.fio.isEmpty() ? m.client : m.fio; }

    bool operator==(const MessengerDialogChat &) const = default;

private:
    Fields m;
};

/// The outcome of MessengerDialogChat::updateMessageMediaIfNeeded.
class DialogUpdateResult
{
public:
    DialogUpdateResult(MessengerDialogChat chat, std::optional<MessengerDialogChatMessage> updatedMessage)
        : m_chat(std::move(chat))
        , m_updatedMessage(std::move(updatedMessage))
    { }
    const MessengerDialogChat &chat() const { return m_chat; }
    const std::optional<MessengerDialogChatMessage> &updatedMessage() const { return m_updatedMessage; }

private:
    MessengerDialogChat m_chat;
    std::optional<MessengerDialogChatMessage> m_updatedMessage;
};

} // namespace qv
