#pragma once

#include "app/app_routes.h"
#include "bloc/bloc/abstract_events_bloc.h"
#include "bloc/sms_messenger_dialog_chat/sms_messenger_dialog_chat_state.h"
#include "models/user.h"

#include <QMetaObject>
#include <QPointer>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

class CoreEventStream;
class MessengerAPIRepository;
class MiniCrmRepository;
class UserRepository;

struct SMSMessengerDialogChatLoadEvent
{
    std::optional<QString> phone;
    std::optional<QString> dialogId;
    std::optional<QList<MessengerDialog>> dialogs;
};
struct SMSMessengerDialogChatLoadOpenedDialogEvent
{
    std::optional<QString> phone;
    std::optional<QString> senderNumber;
    std::optional<QString> dialogId;
    std::optional<SMSMessengerIntegration> integration;
    std::optional<QList<MessengerDialog>> dialogs;
};
struct SMSMessengerNoVeskIdEvent
{
    qint64 projectId = 0;
};
struct SMSMessengerInitiateDialogEvent
{
    QString from;
    QString to;
    QString text;
    QString transport;
};
struct SMSMessengerDialogChatSendMessageEvent
{
    QString text;
    QString dialogId;
};
struct SMSMessengerDialogChatOnDefferedDoneEvent
{
    MessengerDialogChat dialog;
};
struct SMSMessengerChatMessageWSSEvent
{
    QList<MessengerDialog> dialogs;
    MessengerWSSDialogChat chat;
};

/**
 * @brief The controller of the SMS chat with one phone number.
 *
 * It finds out whether the project can send SMS, loads the agent's open dialogues and the
 * sender numbers, shows the phone number's open SMS dialogue (paging back 25 at a time),
 * sends in it or starts a new one from a chosen number, and reloads when the event channel
 * reports a message in it. After a send the chat is always read again, so the progress ends
 * whether the event channel echoes the message or not. A new error, and a loaded chat without a
 * dialogue and without a sender number, ask the page for an alert (SnackBarRequest).
 */
class SMSMessengerDialogChatBloc : public QV_BLOC(AbstractEventsBloc<SMSMessengerDialogChatState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The SMS chat's route provides its controller.")
    Q_PROPERTY(qv::SMSMessengerDialogChatState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString phone READ phone CONSTANT)

public:
    enum class SnackBarType { alert, info, Alert = alert, Info = info };
    Q_ENUM(SnackBarType)

    SMSMessengerDialogChatBloc(QString phone, UserRepository *users, MessengerAPIRepository *messenger,
        EventsRepository *events, MiniCrmRepository *miniCrm, CoreEventStream *coreNews,
        QObject *parent = nullptr);
    ~SMSMessengerDialogChatBloc() override;

    const QString &dialogSessionId() const { return m_dialogSessionId; }
    const QString &phone() const { return m_phone; }
    /// The pages the chat opens (visitor insight, the client form) go on this stack.
    void setNavigator(AppNavigator *navigator) { m_navigator = navigator; }
    /// The visitor client id the opener knew for the number (used when the dialogue has none).
    void setVisitorClientId(QString clientId) { m_visitorClientId = std::move(clientId); }

    Q_INVOKABLE void load() { add(SMSMessengerDialogChatLoadEvent { m_phone, {}, {} }); }
    Q_INVOKABLE void loadOlder();
    /// Sends in the shown dialogue, or starts one from `fromNumber` (one of the usable numbers).
    Q_INVOKABLE void send(const QString &text, const QString &fromNumber = {});
    /// Visitor insight of the dialogue's visitor (or the opener's), when one is known.
    Q_INVOKABLE void showVisitorInsight();
    /// The client form: a new client holding the number, or the mini-CRM client found for it.
    Q_INVOKABLE void createContact();
    Q_INVOKABLE void editContact();
    /// The contact book's client picker adding the number to a chosen client; the chat is read
    /// again when the picker closes.
    Q_INVOKABLE void addToExisting();

    QCoro::Task<> close() override;
    void onInternetOnline() override;

Q_SIGNALS:
    void snackBar(const QString &message, qv::SMSMessengerDialogChatBloc::SnackBarType type);

private:
    using Out = Emitter<SMSMessengerDialogChatState>;

    QCoro::Task<> onLoad(SMSMessengerDialogChatLoadEvent event, Out out);
    QCoro::Task<> onLoadOpenedDialog(SMSMessengerDialogChatLoadOpenedDialogEvent event, Out out);
    QCoro::Task<> onInitiate(SMSMessengerInitiateDialogEvent event, Out out);
    QCoro::Task<> onSend(SMSMessengerDialogChatSendMessageEvent event, Out out);
    void onDeferredDone(SMSMessengerDialogChatOnDefferedDoneEvent event, Out out);
    void onChatMessageWSS(SMSMessengerChatMessageWSSEvent event, Out out);

    SMSMessengerDialogChatState withDialog(
        SMSMessengerDialogChatState state, MessengerDialogChat dialog) const;
    void fail(std::exception_ptr failure, Out &out);
    /// Follows the controller's own states: the alerts of a new error and of a chat that has
    /// no number to send from.
    void reportState();

    QString m_phone;
    MessengerAPIRepository *m_messenger;
    MiniCrmRepository *m_miniCrm;
    std::optional<User> m_user;
    bool m_isVeskIdKnown = false;
    std::optional<QString> m_dialogId;
    QString m_dialogSessionId;
    QMetaObject::Connection m_coreSubscription;
    QPointer<AppNavigator> m_navigator;
    QString m_visitorClientId;
    /// The error reported last ("" after a state without one) and the states published so far.
    QString m_reportedError;
    quint64 m_published = 0;
};

} // namespace qv
