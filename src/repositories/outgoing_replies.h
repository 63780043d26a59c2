#pragma once

#include "models/messenger/messenger_dialog_chat_message.h"
#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class UnsentRepliesDataProvider;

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
 *
 * With a place to keep them (Keeping), the unsent replies outlive the process: they are
 * written, sealed with the store, for the signed-in agent at every change, and read back at
 * the first use after a start. A reply still on its way is kept too, so that one cut short
 * by the program's end comes back as unsent (or is forgotten once the dialogue's history
 * shows it). Sign-out removes the kept ones with the agent's user (UserDataProvider::clear);
 * clear() forgets only what is in memory, so the program's end loses nothing.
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
        /// The token it went out with (the service keeps it with the message and echoes it):
        /// the reply's own id. (Replies kept by earlier versions carry their page's.)
        QString dialogSessionId;
        QDateTime at;
    };
    using Send = std::function<QCoro::Task<bool>(QString dialogId, QString text, QString dialogSessionId)>;
    /// Where the unsent replies are kept between runs, and for whom.
    struct Keeping
    {
        std::shared_ptr<UnsentRepliesDataProvider> store;
        /// The signed-in agent's id; empty when nobody is signed in.
        std::function<QString()> owner;
    };

    explicit OutgoingReplies(Send send, Keeping keeping = {}, QObject *parent = nullptr);
    ~OutgoingReplies() override;

    /// Sends `text` once as the reply `id`; the outcome comes as delivered() or failed().
    void send(
        const QString &id, const QString &dialogId, const QString &text, const QString &dialogSessionId);
    /// Whether the reply is still on its way.
    bool isSending(const QString &id) const;
    /// The dialogue's replies the service did not take, newest first.
    QList<Reply> unsent(const QString &dialogId) const;
    /// Every dialogue's unsent replies, newest first.
    const QList<Reply> &unsent() const;
    /// Takes an unsent reply out (to send it again); none when there is no such reply.
    std::optional<Reply> take(const QString &id);
    /// The dialogue's history as the service tells it now: an unsent reply that is found there
    /// (a message of the agent's carrying its token, whatever its words) had arrived after all
    /// and is forgotten. The words never decide: the same words sent earlier are another reply.
    /// Whether one was.
    bool reconcile(const QString &dialogId, const QList<MessengerDialogChatMessage> &messages);
    /// Forgets everything in memory (sign-out, the program's end); replies still on their way
    /// are not reported. What is kept between runs stays.
    void clear();

Q_SIGNALS:
    void delivered(const QString &dialogId, const QString &id);
    /// The service refused the reply or its answer did not come; it is kept as unsent.
    /// `reason` says, for the agent, that it is not known whether it arrived (its connection
    /// was lost after it went out); empty for any other failure.
    void failed(const QString &dialogId, const QString &id, const QString &text, const QString &reason);
    /// The dialogue's unsent replies changed.
    void unsentChanged(const QString &dialogId);

private:
    QCoro::Task<> run(Reply reply, quint64 generation);
    /// Reads back what an earlier run kept for the signed-in agent, once.
    void load() const;
    /// Writes what is unsent or on its way for the agent it was read for.
    void keep();

    Send m_send;
    Keeping m_keeping;
    QList<Reply> m_sending;
    /// Read back lazily (load()), also from the const readers.
    mutable QList<Reply> m_unsent;
    /// The agent whose kept replies were read; empty until then.
    mutable QString m_loadedFor;
    /// Raised by clear(): sends started before it report nothing.
    quint64 m_generation = 0;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
