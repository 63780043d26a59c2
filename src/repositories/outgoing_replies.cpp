#include "repositories/outgoing_replies.h"

#include "app/app_logs.h"
#include "services/helpers/detached_task.h"

#include <QPointer>

namespace qv {

OutgoingReplies::OutgoingReplies(Send send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
{ }

OutgoingReplies::~OutgoingReplies() = default;

void OutgoingReplies::send(
    const QString &id, const QString &dialogId, const QString &text, const QString &dialogSessionId)
{
    log.d(this, QStringLiteral("send: dialogId:%1 id:%2").arg(dialogId, id));
    Reply reply { id, dialogId, text, dialogSessionId, QDateTime::currentDateTime() };
    m_sending.append(reply);
    QPointer<OutgoingReplies> self(this);
    runDetached(run(std::move(reply), m_generation), [self](std::exception_ptr failure) {
        if (self)
            log.e(self.data(), QStringLiteral("send"), LogError::withStack(failure));
    });
}

QCoro::Task<> OutgoingReplies::run(Reply reply, quint64 generation)
{
    QPointer<OutgoingReplies> self(this);
    bool sent = false;
    try {
        sent = co_await m_send(reply.dialogId, reply.text, reply.dialogSessionId);
    } catch (...) {
        if (self)
            log.e(this, QStringLiteral("send: dialogId:") + reply.dialogId,
                LogError::withStack(std::current_exception()));
    }
    if (!self || generation != m_generation)
        co_return;
    m_sending.removeIf([&reply](const Reply &r) { return r.id == reply.id; });
    if (sent) {
        Q_EMIT delivered(reply.dialogId, reply.id);
        co_return;
    }
    log.w(this, QStringLiteral("send: not taken: dialogId:%1 id:%2").arg(reply.dialogId, reply.id));
    m_unsent.prepend(reply);
    Q_EMIT unsentChanged(reply.dialogId);
    Q_EMIT failed(reply.dialogId, reply.id, reply.text);
}

bool OutgoingReplies::isSending(const QString &id) const
{
    return std::any_of(m_sending.cbegin(), m_sending.cend(), [&id](const Reply &r) { return r.id == id; });
}

QList<OutgoingReplies::Reply> OutgoingReplies::unsent(const QString &dialogId) const
{
    QList<Reply> found;
    for (const Reply &reply : m_unsent) {
        if (reply.dialogId == dialogId)
            found.append(reply);
    }
    return found;
}

std::optional<OutgoingReplies::Reply> OutgoingReplies::take(const QString &id)
{
    for (qsizetype i = 0; i < m_unsent.size(); ++i) {
        if (m_unsent.at(i).id == id) {
            Reply reply = m_unsent.takeAt(i);
            Q_EMIT unsentChanged(reply.dialogId);
            return reply;
        }
    }
    return std::nullopt;
}

void OutgoingReplies::reconcile(const QString &dialogId, const QList<MessengerDialogChatMessage> &messages)
{
    const qsizetype before = m_unsent.size();
    m_unsent.removeIf([&](const Reply &reply) {
        if (reply.dialogId != dialogId || reply.dialogSessionId.isEmpty())
            return false;
        return std::any_of(messages.cbegin(), messages.cend(), [&reply](const MessengerDialogChatMessage &m) {
            return m.direction() == MessengerDialogChatMessageDirection::fromManager
                && m.dialogSessionId() == reply.dialogSessionId && m.text() == reply.text;
        });
    });
    if (m_unsent.size() != before) {
        log.i(this, QStringLiteral("reconcile: a reply thought unsent had arrived: dialogId:") + dialogId);
        Q_EMIT unsentChanged(dialogId);
    }
}

void OutgoingReplies::clear()
{
    ++m_generation;
    m_sending.clear();
    m_unsent.clear();
}

} // namespace qv
