#pragma once

#include "models/messenger/messenger_dialog_chat_message.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

/**
 * @brief The agent's text replies on their way to the service, and those it did not take,
 * kept with their dialogue for the whole session.
 *
 * A reply is sent once per send(): nothing here sends it again; the agent decides (take()
 * and send anew). The send runs on its own, so it ends, and its outcome is kept, also when
 * the chat page that started it has gone. A reply the service refused or did not answer is
 * kept as unsent until it is taken for a resend, or until the dialogue's history shows that
 * it arrived after all (a connection lost after the service had taken it). Every outcome is
 * announced: the open chat page marks its row, the dialogue list tells the agent elsewhere.
 */
class OutgoingReplies : public QObject
{
    Q_OBJECT

public:
    struct Reply
    {
        QString id; ///< the chat's local id of the reply
        QString dialogId;
        QString text;
        QString dialogSessionId; ///< the chat page that sent it
        QDateTime at;
    };
    using Send = std::function<QCoro::Task<bool>(QString dialogId, QString text, QString dialogSessionId)>;

    explicit OutgoingReplies(Send send, QObject *parent = nullptr);
    ~OutgoingReplies() override;

    /// Sends `text` once as the reply `id`; the outcome comes as delivered() or failed().
    void send(
        const QString &id, const QString &dialogId, const QString &text, const QString &dialogSessionId);
    /// Whether the reply is still on its way.
    bool isSending(const QString &id) const;
    /// The dialogue's replies the service did not take, newest first.
    QList<Reply> unsent(const QString &dialogId) const;
    /// Every dialogue's unsent replies, newest first.
    const QList<Reply> &unsent() const { return m_unsent; }
    /// Takes an unsent reply out (to send it again); none when there is no such reply.
    std::optional<Reply> take(const QString &id);
    /// The dialogue's history as the service tells it now: an unsent reply that is found there
    /// (the same text from the same chat page) had arrived after all and is forgotten.
    void reconcile(const QString &dialogId, const QList<MessengerDialogChatMessage> &messages);
    /// Forgets everything (sign-out); replies still on their way are not reported.
    void clear();

Q_SIGNALS:
    void delivered(const QString &dialogId, const QString &id);
    /// The service refused the reply or its answer did not come; it is kept as unsent.
    void failed(const QString &dialogId, const QString &id, const QString &text);
    /// The dialogue's unsent replies changed.
    void unsentChanged(const QString &dialogId);

private:
    QCoro::Task<> run(Reply reply, quint64 generation);

    Send m_send;
    QList<Reply> m_sending;
    QList<Reply> m_unsent;
    /// Raised by clear(): sends started before it report nothing.
    quint64 m_generation = 0;
};

} // namespace qv
