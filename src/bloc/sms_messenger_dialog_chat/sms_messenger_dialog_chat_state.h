#pragma once

#include "models/messenger/chat_records.h"
#include "models/messenger/messenger_dialog.h"
#include "models/messenger/messenger_dialog_chat.h"
#include "models/mini_crm/client.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/// One sender number of the SMS chat as the page lists it.
struct SmsNumberItem
{
    Q_GADGET
    QML_VALUE_TYPE(smsNumberItem)
    Q_PROPERTY(QString number READ number CONSTANT)
    Q_PROPERTY(QString integration READ integration CONSTANT)

public:
    SMSMessengerNumber value;
    QString number() const { return value.nAlias(); }
    QString integration() const { return value.integration(); }
    bool operator==(const SmsNumberItem &) const = default;
};

/**
 * @brief The SMS chat's state: loading (also while sending), whether the project can send SMS
 * at all, the chat, a failure, or an account without a messenger manager id.
 */
struct SMSMessengerDialogChatState
{
    Q_GADGET
    QML_VALUE_TYPE(smsMessengerDialogChatState)
    Q_PROPERTY(qv::SMSMessengerDialogChatState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(bool isEnabled MEMBER isEnabled CONSTANT)
    Q_PROPERTY(QString dialogId MEMBER dialogId CONSTANT)
    Q_PROPERTY(QList<qv::SmsNumberItem> usableNumbers READ usableNumberItems CONSTANT)
    Q_PROPERTY(QList<qv::ChatMessage> chatMessages MEMBER chatMessages CONSTANT)
    Q_PROPERTY(bool hasDialog READ hasDialog CONSTANT)
    Q_PROPERTY(bool isDataLoading MEMBER isDataLoading CONSTANT)
    Q_PROPERTY(bool isLastMessages READ isLastMessages CONSTANT)
    Q_PROPERTY(QString smsNumber READ smsNumberText CONSTANT)
    Q_PROPERTY(QString clientName READ clientName CONSTANT)
    Q_PROPERTY(bool hasCrmClient READ hasCrmClient CONSTANT)
    Q_PROPERTY(bool crmIntegrationExists MEMBER crmIntegrationExists CONSTANT)
    Q_PROPERTY(QString googleClientId READ googleClientIdText CONSTANT)
    Q_PROPERTY(qv::SMSMessengerDialogChatState::SendRoute sendRoute READ sendRoute CONSTANT)
    Q_PROPERTY(QString managerId READ managerId CONSTANT)
    Q_PROPERTY(int numberCount READ numberCount CONSTANT)
    Q_PROPERTY(QString supportLink READ supportLink CONSTANT)
    Q_PROPERTY(QString error MEMBER error CONSTANT)
    Q_PROPERTY(bool errorShowsSupportLink MEMBER errorShowsSupportLink CONSTANT)

public:
    enum class Status {
        loading,
        enabled,
        loaded,
        error,
        noVeskId,
        Loading = loading,
        Enabled = enabled,
        Loaded = loaded,
        Error = error,
        NoVeskId = noVeskId
    };
    Q_ENUM(Status)

    /// Where a typed text goes: into the open dialogue, from the only usable number, through
    /// the number chooser, or nowhere (no usable number).
    enum class SendRoute {
        inDialog,
        onlyNumber,
        chooseNumber,
        noNumber,
        InDialog = inDialog,
        OnlyNumber = onlyNumber,
        ChooseNumber = chooseNumber,
        NoNumber = noNumber
    };
    Q_ENUM(SendRoute)

    Status status = Status::loading;
    // Enabled
    bool isEnabled = false;
    // Loaded
    QString dialogId;
    std::optional<QString> googleClientId;
    QList<SMSMessengerNumber> numbers;
    QList<SMSMessengerNumber> usableNumbers;
    ChatUser manager;
    ChatUser clientUser;
    std::optional<MessengerDialogChat> dialog;
    std::optional<Client> crmClient;
    bool crmIntegrationExists = false;
    qint64 projectId = 0;
    bool isDataLoading = false;
    /// The dialogue's messages as the chat view shows them, newest first.
    QList<ChatMessage> chatMessages;
    // Error (translated) / no messenger id (projectId)
    QString error;
    bool errorShowsSupportLink = false;

    static SMSMessengerDialogChatState loading() { return {}; }
    static SMSMessengerDialogChatState enabled(bool isEnabled);
    static SMSMessengerDialogChatState failed(QString text, bool supportLink);
    static SMSMessengerDialogChatState noVeskId(qint64 projectId);

    bool isLoaded() const { return status == Status::loaded; }
    bool hasDialog() const { return dialog.has_value(); }
    QList<SmsNumberItem> usableNumberItems() const;
    bool isLastMessages() const { return dialog && dialog->isLastMessages(); }
    QString smsNumberText() const { return dialog && dialog->smsNumber() ? *dialog->smsNumber() : QString(); }
    /// The mini-CRM client's full name, else "".
    QString clientName() const { return crmClient ? crmClient->fullName() : QString(); }
    bool hasCrmClient() const { return crmClient.has_value(); }
    QString googleClientIdText() const { return googleClientId.value_or(QString()); }
    SendRoute sendRoute() const;
    const QString &managerId() const { return manager.id; }
    int numberCount() const { return int(numbers.size()); }
    /// The support address when the failure asks the agent to contact support, else "".
    QString supportLink() const;
    bool operator==(const SMSMessengerDialogChatState &) const = default;
};

namespace SMSMessengerDialogChatStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(SMSMessengerDialogChatState)
QML_NAMESPACE_EXTENDED(qv::SMSMessengerDialogChatState)
} // namespace SMSMessengerDialogChatStateEnums

} // namespace qv
