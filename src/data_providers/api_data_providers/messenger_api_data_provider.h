#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/messenger/dialog_template.h"
#include "models/messenger/messenger_dialog.h"
#include "models/messenger/messenger_dialog_chat.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qv {

/**
 * @brief The failure of a dialogue transfer as its caller receives it: a plain error that
 * carries the message of the ApiException the failure became (none when it had none).
 */
class DialogTransferError : public std::runtime_error
{
public:
    explicit DialogTransferError(std::optional<QString> message, bool deliveryUnknown = false);
    const std::optional<QString> &message() const { return m_message; }
    /// The transfer went out once and its connection was lost: it is not known whether the
    /// service made it.
    bool isDeliveryUnknown() const { return m_deliveryUnknown; }

private:
    std::optional<QString> m_message;
    bool m_deliveryUnknown = false;
};

/**
 * @brief The omnichannel messenger's backend calls: one JSON-RPC call per operation, on
 * the messenger back end (two of them on the application back end).
 *
 * Manager ids are the signed-in user's messenger id; a value given as none is sent as
 * JSON null. Every failure is logged and thrown as an ApiException, except
 * transferDialog (DialogTransferError). The provider keeps no state of its own.
 */
class MessengerAPIDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    using OptText = std::optional<QString>;

    explicit MessengerAPIDataProvider(std::unique_ptr<ApiClient> client = {}, QObject *parent = nullptr);

    /// Newest of the answer's order last: the dialogue the service lists last comes first.
    QCoro::Task<QList<MessengerDialog>> getOpenedDialogsByManager(OptText managerId);
    /// The number of queued dialogues that have no manager.
    QCoro::Task<qint64> getDialogsWithoutManager(OptText managerId);
    QCoro::Task<DialogTemplateResponse> getTemplates(
        qint64 projectId, qint64 employeeId, QList<qint64> departmentId);
    QCoro::Task<bool> requestContactDetails(OptText managerId, QString dialogId);
    /// Saves the messenger client's data on the application back end; the service's text or none.
    QCoro::Task<OptText> fillUpMessengerData(OptText fio, OptText userName, OptText phone,
        OptText messengerName, qint64 projectId, qint64 staffId, OptText clientId);
    QCoro::Task<bool> requestPhoneNumber(OptText managerId, QString dialogId, QString text);
    /// The address to which one attachment is uploaded.
    QCoro::Task<QString> getMediaUploadUrl(OptText managerId, QString dialogId);
    QCoro::Task<bool> sendMessage(OptText managerId, QString dialogId, QString msg, OptText dialogSessionId);
    /// One page (25) of history; `messageId` none for the newest page, else the oldest shown.
    QCoro::Task<MessengerDialogChat> getMessages(QString dialogId, OptText messageId);
    QCoro::Task<QString> getExternalClientIdByDialogId(QString dialogId);
    /// True only when the service answers the JSON value true.
    QCoro::Task<bool> initiateNewDialogByManager(QString externalClientId, OptText managerId, QString text);
    QCoro::Task<bool> closeDialog(OptText managerId, QString dialogId);
    /// Throws DialogTransferError on any failure.
    QCoro::Task<bool> transferDialog(
        QString dialogId, OptText fromManagerId, QString message, qint64 projectId, QString toManagerId);
    /// The id of the dialogue now given to this manager.
    QCoro::Task<QString> assignFreeDialogToManager(OptText managerId);
    /// The id of the new SMS dialogue.
    QCoro::Task<QString> initiateSmsDialog(
        qint64 projectId, OptText managerId, QString from, QString to, QString text, QString transport);
    QCoro::Task<QList<SMSMessengerNumber>> getNumbersForSms(qint64 projectId, OptText managerId);
    /// The enabled integrations of the SMS providers, in answer order.
    QCoro::Task<QList<SMSMessengerIntegration>> getActiveSMSIntegrations(qint64 projectId);

    /// The most open dialogues a list answer is read for: the newest ones (the last of the
    /// service's order); an answer that lists more says so once in the log. Far above what an
    /// agent works, it bounds the work and memory a hostile answer can ask for.
    static constexpr std::size_t mostOpenedDialogs = 20000;

    // Readers of the results (public for their tables of cases).
    /// The dialogues of a list answer, newest first; unreadable ones are skipped (and counted
    /// in one warning).
    static QList<MessengerDialog> readOpenedDialogs(const Json &result);
    static DialogTemplateResponse readTemplates(const Json &result);
    static QString readExternalClientId(const Json &result);
    static QList<SMSMessengerIntegration> readSmsIntegrations(const Json &result);
};

} // namespace qv
