/*
 * Holds the values behind the messenger list: a dialogue, an SMS integration and a number to send
 * from. Each is built whole, by its constructor or from JSON, and offers no setters, so a change
 * means a new object. A dialogue keeps its data in one Fields struct, which copyWith duplicates
 * and equality compares.
 */
#pragma once

#include "models/json.h"
#include "models/messenger/messenger_dialog_chat_message.h"
#include "models/messenger/messenger_integrations.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

/// One dialogue of the agent's messenger list.
class MessengerDialog
{
public:
    // Lets a caller set values by name instead of passing thirteen arguments in order.
    struct Fields
    {
        QString id;
        QString externalChatId;
        QString userName;
        // integration(), isSmsMessengerDialog() and isChat() all work from this text on each call,
        // so they cannot drift from it.
        QString integrationName;
        QString googleClientId;
        QString fio;
        QString phone;
        QString lastMessage;
        std::optional<QString> lastMessageMediaType;
        MessengerDialogChatMessageDirection direction = MessengerDialogChatMessageDirection::fromClient;
        std::optional<QString> transferredByFio;
        // None when the dialogue's JSON has a null time.
        std::optional<QDateTime> lastMessageTime; ///< local time
        qint64 unreadCount = 0;
        // Compares the unread count too, so a copyWith with another count is unequal. Times
        // compare as moments: the same instant at two offsets is equal.
        bool operator==(const Fields &) const = default;
    };

    MessengerDialog() = default;
    // Stores the fields as given. The placeholder for an empty last message and the change to
    // local time happen only in fromJson, so code that fills Fields itself must do both.
    explicit MessengerDialog(Fields fields)
        : m(std::move(fields))
    { }

    static MessengerDialog fromJson(const Json &json);
    Json toJson() const;

    /// A copy with a new unread count.
    MessengerDialog copyWith(qint64 unreadCount) const;

    // The getters that return references point into this object; copy the value if it must outlive
    // the dialogue, as with a temporary from fromJson.
    const QString &id() const { return m.id; }
    const QString &externalChatId() const { return m.externalChatId; }
    const QString &userName() const { return m.userName; }
    const QString &integrationName() const { return m.integrationName; }
    const QString &googleClientId() const { return m.googleClientId; }
    const QString &fio() const { return m.fio; }
    const QString &phone() const { return m.phone; }
    const QString &lastMessage() const { return m.lastMessage; }
    const std::optional<QString> &lastMessageMediaType() const { return m.lastMessageMediaType; }
    MessengerDialogChatMessageDirection direction() const { return m.direction; }
    const std::optional<QString> &transferredByFio() const { return m.transferredByFio; }
    const std::optional<QDateTime> &lastMessageTime() const { return m.lastMessageTime; }
    qint64 unreadCount() const { return m.unreadCount; }

    MessengerIntegrations integration() const;
    bool isSmsMessengerDialog() const;
    // An exact, case-sensitive match: "Chat" is not a chat.
    bool isChat() const { return m.integrationName == u"chat"; }
    /// The title of the dialogue in the list.
    QString dialogName() const;

    bool operator==(const MessengerDialog &) const = default;

private:
    Fields m;
};

/// One active SMS integration of the project.
class SMSMessengerIntegration
{
public:
    SMSMessengerIntegration() = default;
    // Both arguments are strings, so swapping them still compiles; the integration name comes
    // first.
    SMSMessengerIntegration(QString integrationName, QString botName)
        : m_integrationName(std::move(integrationName))
        , m_botName(std::move(botName))
    { }

    static SMSMessengerIntegration fromJson(const Json &json);
    Json toJson() const;
    /// True when `name` is the name of one SMS provider.
    static bool checkIntegrationIsSMSService(QStringView name) { return isSmsServiceName(name); }

    const QString &integrationName() const { return m_integrationName; }
    const QString &botName() const { return m_botName; }

    bool operator==(const SMSMessengerIntegration &) const = default;

private:
    QString m_integrationName;
    QString m_botName;
};

/// One number the agent may send SMS from.
class SMSMessengerNumber
{
public:
    SMSMessengerNumber() = default;
    // The two flags sit side by side and would swap silently: own number first, then free number,
    // as fromJson passes them.
    SMSMessengerNumber(QString nAlias, QString integration, bool isOwnNumber, bool isFreeNumber)
        : m_nAlias(std::move(nAlias))
        , m_integration(std::move(integration))
        , m_isOwnNumber(isOwnNumber)
        , m_isFreeNumber(isFreeNumber)
    { }

    static SMSMessengerNumber fromJson(const Json &json);
    Json toJson() const;

    const QString &nAlias() const { return m_nAlias; }
    const QString &integration() const { return m_integration; }
    bool isOwnNumber() const { return m_isOwnNumber; }
    bool isFreeNumber() const { return m_isFreeNumber; }

    bool operator==(const SMSMessengerNumber &) const = default;

private:
    QString m_nAlias;
    QString m_integration;
    // Both flags start false, so a default-built number is neither own nor free.
    bool m_isOwnNumber = false;
    bool m_isFreeNumber = false;
};

} // namespace qv
