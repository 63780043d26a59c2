/*
 * Value types for three messenger channel events: a dialogue with its latest messages, an uploaded
 * media file and a failed media download. Each is filled through its constructor or its static
 * fromJson and is then read through const getters. The message filter is a free function, so other
 * code can apply it to a list that does not come from a dialogue event.
 */
#pragma once

#include "models/json.h"
#include "models/messenger/messenger_dialog_chat_message.h"

#include <QList>
#include <QString>

namespace qv {

/// The payload of the messenger channel's "message_from_vesk" event (its "text" object).
class MessengerWSSDialogChat
{
public:
    MessengerWSSDialogChat() = default;
    MessengerWSSDialogChat(
        QString dialogId, QList<MessengerDialogChatMessage> lastMessages, QString client, qint64 unreadCount)
        : m_dialogId(std::move(dialogId))
        , m_lastMessages(std::move(lastMessages))
        , m_client(std::move(client))
        , m_unreadCount(unreadCount)
    { }

    /// System messages are dropped, the others keep their order.
    static MessengerWSSDialogChat fromJson(const Json &json);

    // The getters that return references point into this object, so a caller that outlives it must
    // take a copy.
    const QString &dialogId() const { return m_dialogId; }
    const QList<MessengerDialogChatMessage> &lastMessages() const { return m_lastMessages; }
    const QString &client() const { return m_client; }
    qint64 unreadCount() const { return m_unreadCount; }

    bool operator==(const MessengerWSSDialogChat &) const = default;

private:
    QString m_dialogId;
    QList<MessengerDialogChatMessage> m_lastMessages;
    QString m_client;
    qint64 m_unreadCount = 0;
};

/// The payload of the "message_media_uploaded" event, read from the whole frame.
class MessengerWSSMediaUploaded
{
public:
    // Handed to the constructor as one bundle: six of the eight members are strings, and filling
    // them by name keeps them from being swapped by position.
    struct Fields
    {
        QString id;
        QString dialogId;
        QString eventid;
        QString type;
        // Already decoded when it comes from fromJson; the constructor stores it as given.
        QString fileName;
        qint64 size = 0;
        QString mimeType;
        bool thumbnail = false;
        bool operator==(const Fields &) const = default;
    };

    MessengerWSSMediaUploaded() = default;
    explicit MessengerWSSMediaUploaded(Fields fields)
        : m(std::move(fields))
    { }

    // Expects id, dialog_id, eventid and type at the top level of the frame, and the file's name,
    // size, MIME type and thumbnail flag in a nested "meta" object.
    static MessengerWSSMediaUploaded fromJson(const Json &json);

    const QString &id() const { return m.id; }
    const QString &dialogId() const { return m.dialogId; }
    const QString &eventid() const { return m.eventid; }
    const QString &type() const { return m.type; }
    const QString &fileName() const { return m.fileName; }
    qint64 size() const { return m.size; }
    const QString &mimeType() const { return m.mimeType; }
    bool thumbnail() const { return m.thumbnail; }

    bool operator==(const MessengerWSSMediaUploaded &) const = default;

private:
    Fields m;
};

/// The payload of the "message_media_download_fail" event, read from the whole frame.
class MessengerWSSMediaError
{
public:
    MessengerWSSMediaError() = default;
    // All five parameters are strings, so the compiler accepts them in any order; fromJson relies
    // on exactly this one.
    MessengerWSSMediaError(QString id, QString dialogId, QString eventid, QString type, QString fileName)
        : m_id(std::move(id))
        , m_dialogId(std::move(dialogId))
        , m_eventid(std::move(eventid))
        , m_type(std::move(type))
        , m_fileName(std::move(fileName))
    { }

    // Requires all five keys at the top level; unlike in the uploaded event, file_name is not
    // nested in "meta".
    static MessengerWSSMediaError fromJson(const Json &json);

    const QString &id() const { return m_id; }
    const QString &dialogId() const { return m_dialogId; }
    const QString &eventid() const { return m_eventid; }
    const QString &type() const { return m_type; }
    const QString &fileName() const { return m_fileName; }

    bool operator==(const MessengerWSSMediaError &) const = default;

private:
    QString m_id;
    QString m_dialogId;
    QString m_eventid;
    QString m_type;
    QString m_fileName;
};

/// Reads a list of message objects, dropping system messages; order kept.
QList<MessengerDialogChatMessage> readNonSystemMessages(const Json &list);

} // namespace qv
