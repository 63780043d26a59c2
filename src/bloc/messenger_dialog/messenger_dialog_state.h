#pragma once

#include "models/crm/crm_entity.h"
#include "models/messenger/chat_message_list.h"
#include "models/messenger/chat_records.h"
#include "models/messenger/dialog_template.h"
#include "models/messenger/media_values.h"
#include "models/messenger/messenger_dialog_chat.h"
#include "models/messenger/picked_file.h"
#include "models/mini_crm/client.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/**
 * @brief One dialogue chat's state: loading, the chat (the dialogue with its messages, what
 * the chat view shows, the picked files, CRM data, templates), or a failure.
 */
struct MessengerDialogState
{
    Q_GADGET
    QML_VALUE_TYPE(messengerDialogState)
    Q_PROPERTY(qv::MessengerDialogState::Status status MEMBER status CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(qv::ChatUser user MEMBER user CONSTANT)
    /// The chat view's messages, newest first.
    Q_PROPERTY(QList<qv::ChatMessage> chatMessages READ chatMessageList CONSTANT)
    Q_PROPERTY(QString clientName READ clientName CONSTANT)
    Q_PROPERTY(QString phone READ phone CONSTANT)
    Q_PROPERTY(bool isLastMessages READ isLastMessages CONSTANT)
    Q_PROPERTY(bool isSuccessCreateEntityInCrm MEMBER isSuccessCreateEntityInCrm CONSTANT)
    Q_PROPERTY(bool isSuccessRequestContactDetails MEMBER isSuccessRequestContactDetails CONSTANT)
    Q_PROPERTY(bool hasCrmEntities READ hasCrmEntities CONSTANT)
    Q_PROPERTY(int fileCount READ fileCount CONSTANT)
    Q_PROPERTY(bool isFileSizeExceeded MEMBER isFileSizeExceeded CONSTANT)
    Q_PROPERTY(bool isLoadingTemplates MEMBER isLoadingTemplates CONSTANT)
    Q_PROPERTY(bool isUsingTemplates MEMBER isUsingTemplates CONSTANT)

public:
    enum class Status { loading, loaded, error, Loading = loading, Loaded = loaded, Error = error };
    Q_ENUM(Status)
    enum class SnackBarType { alert, info, Alert = alert, Info = info };
    Q_ENUM(SnackBarType)

    Status status = Status::loading;
    // Error
    QString message;
    // Loaded, in the order two states are compared.
    ChatUser user;
    MessengerDialogChat dialog;
    bool isSuccessCreateEntityInCrm = false;
    bool isSuccessRequestContactDetails = false;
    std::optional<Client> clientMiniCrm;
    /// Shares its records with the lists of earlier states (see ChatMessageList).
    ChatMessageList chatMessages;
    QList<PickedFile> files;
    std::optional<AttachmentsType> attachmentsType;
    bool isFileSizeExceeded = false;
    std::optional<QList<CRMEntity>> crmEntity;
    bool isLoadingTemplates = false;
    DialogTemplateResponse templates;
    bool isUsingTemplates = false;

    static MessengerDialogState loading() { return {}; }
    static MessengerDialogState error(QString message);
    static MessengerDialogState loaded(MessengerDialogChat dialog, ChatUser user);

    bool isLoaded() const { return status == Status::loaded; }

    QString clientName() const { return dialog.clientName(); }
    QString phone() const { return dialog.phone(); }
    bool isLastMessages() const { return dialog.isLastMessages(); }
    bool hasCrmEntities() const { return crmEntity && !crmEntity->isEmpty(); }
    int fileCount() const { return int(files.size()); }
    /// Built once per list and shared by every state that holds it.
    QList<ChatMessage> chatMessageList() const { return chatMessages.toList(); }

    bool operator==(const MessengerDialogState &other) const;
};

namespace MessengerDialogStateEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(MessengerDialogState)
QML_NAMESPACE_EXTENDED(qv::MessengerDialogState)
} // namespace MessengerDialogStateEnums

} // namespace qv
