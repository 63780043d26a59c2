#pragma once

#include "models/messenger/messenger_dialog.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration>

namespace qv {

/// One dialogue of the list as the messenger tab draws it.
struct MessengerDialogItem
{
    Q_GADGET
    QML_VALUE_TYPE(messengerDialogItem)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString integrationName READ integrationName CONSTANT)
    Q_PROPERTY(QString lastMessage READ lastMessage CONSTANT)
    Q_PROPERTY(QString lastMessagePreview READ lastMessagePreview CONSTANT)
    Q_PROPERTY(int unreadCount READ unreadCount CONSTANT)
    Q_PROPERTY(bool isSms READ isSms CONSTANT)
    Q_PROPERTY(QString phone READ phone CONSTANT)
    Q_PROPERTY(QString googleClientId READ googleClientId CONSTANT)
    Q_PROPERTY(QString channel READ channel CONSTANT)
    Q_PROPERTY(QString lastMessageTime READ lastMessageTime CONSTANT)
    Q_PROPERTY(QString lastMessageMediaType READ lastMessageMediaType CONSTANT)
    Q_PROPERTY(bool isFromManager READ isFromManager CONSTANT)
    Q_PROPERTY(QString transferredByFio READ transferredByFio CONSTANT)
    Q_PROPERTY(QString chatRoute READ chatRoute CONSTANT)
    Q_PROPERTY(QVariantMap chatRouteArguments READ chatRouteArguments CONSTANT)

public:
    MessengerDialog dialog;
    QString id() const { return dialog.id(); }
    /// The dialogue's name; its phone when the service gave neither a name nor a user name.
    QString name() const;
    QString integrationName() const { return dialog.integrationName(); }
    QString lastMessage() const { return dialog.lastMessage(); }
    /// What the row lays out of the last message at most: its two lines never show more,
    /// and laying out a whole message of 100 KB held the list up for a tenth of a second
    /// each time the row was made.
    static constexpr qsizetype previewCharacters = 600;
    /// The last message's start, up to `previewCharacters` and "…" after a cut. The cut
    /// falls between the characters a reader sees: an emoji with its skin tone, a flag, a
    /// family joined into one picture or a letter with its accent goes whole or not at all.
    QString lastMessagePreview() const;
    int unreadCount() const { return int(dialog.unreadCount()); }
    bool isSms() const { return dialog.isSmsMessengerDialog(); }
    QString phone() const { return dialog.phone(); }
    QString googleClientId() const { return dialog.googleClientId(); }
    /// The channel whose picture the row shows: "sms" for every SMS provider.
    QString channel() const;
    /// "HH:mm" today, the weekday within six days, else the date; "" without a time.
    QString lastMessageTime() const;
    /// A translation key for a last message that is a medium, "" for a text.
    QString lastMessageMediaType() const { return dialog.lastMessageMediaType().value_or(QString()); }
    bool isFromManager() const;
    QString transferredByFio() const { return dialog.transferredByFio().value_or(QString()); }
    /// The chat page that opens this dialogue and the arguments its route reads.
    QString chatRoute() const;
    QVariantMap chatRouteArguments() const;
    bool operator==(const MessengerDialogItem &) const = default;
};

/**
 * @brief The dialogue list's state: loading, the list (queue size, the agent's open
 * dialogues, whether a take or a link lookup runs), a failure, or an account without a
 * messenger manager id.
 */
struct MessengerState
{
    Q_GADGET
    QML_VALUE_TYPE(messengerState)
    Q_PROPERTY(qv::MessengerState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(int dialogsWithoutManager MEMBER dialogsWithoutManager CONSTANT)
    Q_PROPERTY(QList<qv::MessengerDialogItem> dialogs READ dialogs CONSTANT)
    /// The open dialogues of the SMS providers, and those of the web chat and the messengers.
    Q_PROPERTY(QList<qv::MessengerDialogItem> smsDialogs READ smsDialogs CONSTANT)
    Q_PROPERTY(QList<qv::MessengerDialogItem> chatDialogs READ chatDialogs CONSTANT)
    Q_PROPERTY(bool isDataLoading MEMBER isDataLoading CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(double projectId READ projectIdValue CONSTANT)

public:
    enum class Status {
        loading,
        loaded,
        error,
        noVeskId,
        Loading = loading,
        Loaded = loaded,
        Error = error,
        NoVeskId = noVeskId
    };
    Q_ENUM(Status)
    enum class SnackBarType { alert, info, Alert = alert, Info = info };
    Q_ENUM(SnackBarType)

    Status status = Status::loading;
    // Loaded
    int dialogsWithoutManager = 0;
    QList<MessengerDialog> openedDialogs;
    bool isDataLoading = false;
    // Error
    QString message;
    // No messenger id
    qint64 projectId = 0;

    static MessengerState loading() { return {}; }
    static MessengerState loaded(
        int dialogsWithoutManager, QList<MessengerDialog> dialogs, bool isDataLoading);
    static MessengerState error(QString message);
    static MessengerState noVeskId(qint64 projectId);

    bool isLoaded() const { return status == Status::loaded; }
    /// A loaded state with the given members replaced.
    MessengerState copyWith(std::optional<int> dialogsWithoutManager = {},
        std::optional<QList<MessengerDialog>> dialogs = {}, std::optional<bool> isDataLoading = {}) const;

    QList<MessengerDialogItem> dialogs() const;
    QList<MessengerDialogItem> smsDialogs() const;
    QList<MessengerDialogItem> chatDialogs() const;
    double projectIdValue() const { return double(projectId); }
    bool operator==(const MessengerState &) const = default;
};

namespace MessengerStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(MessengerState)
QML_NAMESPACE_EXTENDED(qv::MessengerState)
} // namespace MessengerStateEnums

} // namespace qv
