#pragma once

#include "models/enum_names_macro.h"
#include "models/json.h"
#include "models/messenger/messenger_dialog_media.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

/// Who wrote a message.
enum class MessengerDialogChatMessageDirection { fromManager, fromClient };

/// Why the service did not deliver a message.
enum class MessengerMessageError { unsupportedFileExtension, tooBigFile, cantOpen, expiredUrl, unknown };

/// A "direction" value: its text form "0" (number 0 or text "0") is fromManager,
/// anything else, absent included, fromClient.
MessengerDialogChatMessageDirection readMessageDirection(const Json &value);
/// The value written back: 0 for fromManager, 1 for fromClient.
int messageDirectionCode(MessengerDialogChatMessageDirection direction);

/// Maps the service's delivery-error text exactly; any other text gives unknown.
MessengerMessageError messengerMessageErrorFromMessage(QStringView text);
/// The service's text of an error (the first one listed for expiredUrl); "" for unknown.
QString messengerMessageErrorMessage(MessengerMessageError error);

/// The moment of a message as the service sends it.
class MessengerDialogChatMessageTimestamp
{
public:
    MessengerDialogChatMessageTimestamp() = default;
    MessengerDialogChatMessageTimestamp(QString date, qint64 timezoneType, QString timezone)
        : m_date(std::move(date))
        , m_timezoneType(timezoneType)
        , m_timezone(std::move(timezone))
    { }

    static MessengerDialogChatMessageTimestamp fromJson(const Json &json);
    /// The current local time: ISO 8601 without zone, whole-hour UTC offset, zone name.
    static MessengerDialogChatMessageTimestamp now();
    Json toJson() const;

    const QString &date() const { return m_date; }
    qint64 timezoneType() const { return m_timezoneType; }
    const QString &timezone() const { return m_timezone; }

    bool operator==(const MessengerDialogChatMessageTimestamp &) const = default;

private:
    QString m_date;
    qint64 m_timezoneType = 0;
    QString m_timezone;
};

/**
 * @brief One chat message, as the history, the new-message event and the local copy of
 * a sent message carry it.
 *
 * Equality leaves out `dialogSessionId`; an absent media list compares as an empty one
 * and an absent error as the empty text.
 */
class MessengerDialogChatMessage
{
public:
    struct Fields
    {
        QString id;
        QString text;
        bool system = false;
        bool autoClosed = false;
        MessengerDialogChatMessageTimestamp timestamp;
        MessengerDialogChatMessageDirection direction = MessengerDialogChatMessageDirection::fromClient;
        std::optional<QList<MessengerDialogMedia>> media;
        std::optional<MessengerMessageError> error;
        QString dialogSessionId;
    };

    MessengerDialogChatMessage() = default;
    explicit MessengerDialogChatMessage(Fields fields)
        : d(std::make_shared<const Fields>(std::move(fields)))
    { }

    static MessengerDialogChatMessage fromJson(const Json &json);
    /// A new, empty outgoing message (random UUID id, current local time).
    static MessengerDialogChatMessage templateMessage();
    Json toJson() const;

    /// A copy with `media` and/or `text` replaced; what is not given is kept.
    MessengerDialogChatMessage copyWith(std::optional<std::optional<QList<MessengerDialogMedia>>> media = {},
        std::optional<QString> text = {}) const;

    const QString &id() const { return m().id; }
    const QString &text() const { return m().text; }
    bool system() const { return m().system; }
    bool autoClosed() const { return m().autoClosed; }
    const MessengerDialogChatMessageTimestamp &timestamp() const { return m().timestamp; }
    MessengerDialogChatMessageDirection direction() const { return m().direction; }
    const std::optional<QList<MessengerDialogMedia>> &media() const { return m().media; }
    const std::optional<MessengerMessageError> &error() const { return m().error; }
    const QString &dialogSessionId() const { return m().dialogSessionId; }
    const Fields &fields() const { return m(); }

    bool operator==(const MessengerDialogChatMessage &other) const;

private:
    const Fields &m() const { return d ? *d : emptyFields(); }
    static const Fields &emptyFields();

    // Shared between copies: a chat's list of thousands of messages is copied whenever one is
    // added, and a copy then costs a reference count per message.
    std::shared_ptr<const Fields> d;
};

/// The translated placeholder of a message or dialogue without text.
QString notTextMessagePlaceholder();

} // namespace qv

QV_ENUM_NAMES(MessengerDialogChatMessageDirection, "fromManager", "fromClient")
QV_ENUM_NAMES(
    MessengerMessageError, "unsupportedFileExtension", "tooBigFile", "cantOpen", "expiredUrl", "unknown")
