/*
 * Tracks the agent's text replies through two lists. send() adds a reply to m_sending and starts
 * run(), which waits for the outcome and then either drops the reply or moves it to m_unsent,
 * where it stays until take() or reconcile() removes it. These steps call keep() to hand both
 * lists to the store before they emit their signals. load() fills m_unsent from the store on first
 * use, so whatever reads that list calls it first.
 */
#include "repositories/outgoing_replies.h"

#include "api/api_exception.h"
#include "app/app_logs.h"
#include "data_providers/store_data_providers/unsent_replies_data_provider.h"

#include <algorithm>

namespace qv {

namespace {

StoredReply stored(const OutgoingReplies::Reply &reply)
{
    // The fields go by position: four of them are strings, so a changed member order in either
    // struct could swap them without a compile error.
    return StoredReply { reply.id, reply.dialogId, reply.text, reply.dialogSessionId, reply.at };
}

} // namespace

OutgoingReplies::OutgoingReplies(Send send, Keeping keeping, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
    , m_keeping(std::move(keeping))
{ }

OutgoingReplies::~OutgoingReplies() = default;

void OutgoingReplies::send(
    const QString &id, const QString &dialogId, const QString &text, const QString &dialogSessionId)
{
    log.d(this, QStringLiteral("send: dialogId:%1 id:%2").arg(dialogId, id));
    Reply reply { id, dialogId, text, dialogSessionId, QDateTime::currentDateTime() };
    // The reply is listed and kept before run() starts: a QCoro task begins at once and may finish
    // without waiting, and run() expects to find the reply in m_sending.
    m_sending.append(reply);
    keep();
    m_scope.start(run(std::move(reply), m_generation), [this](std::exception_ptr failure) {
        log.e(this, QStringLiteral("send"), LogError::withStack(failure));
    });
}

QCoro::Task<> OutgoingReplies::run(Reply reply, quint64 generation)
{
    bool sent = false;
    QString reason;
    try {
        sent = co_await m_scope(m_send(reply.dialogId, reply.text, reply.dialogSessionId));
    } catch (const OwnerGone &) {
        // Needs its own handler ahead of the catch-all, which would swallow it and let the code
        // below go on to the lists and signals of an owner that is going away.
        throw;
    } catch (const DeliveryUnknown &unknown) {
        reason = unknown.message();
        log.w(this, QStringLiteral("send: not known whether it arrived: dialogId:") + reply.dialogId);
    } catch (...) {
        log.e(this, QStringLiteral("send: dialogId:") + reply.dialogId,
            LogError::withStack(std::current_exception()));
    }
    // clear() ran during the wait: the lists now belong to a new session, so this reply must
    // neither enter them nor be announced.
    if (generation != m_generation)
        co_return;
    // Removed before any signal, so a slot that calls isSending() already gets false.
    m_sending.removeIf([&reply](const Reply &r) { return r.id == reply.id; });
    if (sent) {
        keep();
        Q_EMIT delivered(reply.dialogId, reply.id);
        co_return;
    }
    log.w(this, QStringLiteral("send: not taken: dialogId:%1 id:%2").arg(reply.dialogId, reply.id));
    load();
    m_unsent.prepend(reply);
    keep();
    Q_EMIT unsentChanged(reply.dialogId);
    Q_EMIT failed(reply.dialogId, reply.id, reply.text, reason);
}

bool OutgoingReplies::isSending(const QString &id) const
{
    return std::any_of(m_sending.cbegin(), m_sending.cend(), [&id](const Reply &r) { return r.id == id; });
}

// The reference is to the live list, which take(), reconcile(), clear() and a failed send change;
// copy it before calling those in a loop over it.
const QList<OutgoingReplies::Reply> &OutgoingReplies::unsent() const
{
    load();
    return m_unsent;
}

QList<OutgoingReplies::Reply> OutgoingReplies::unsent(const QString &dialogId) const
{
    load();
    QList<Reply> found;
    for (const Reply &reply : m_unsent) {
        if (reply.dialogId == dialogId)
            found.append(reply);
    }
    return found;
}

std::optional<OutgoingReplies::Reply> OutgoingReplies::take(const QString &id)
{
    load();
    for (qsizetype i = 0; i < m_unsent.size(); ++i) {
        if (m_unsent.at(i).id == id) {
            Reply reply = m_unsent.takeAt(i);
            keep();
            Q_EMIT unsentChanged(reply.dialogId);
            return reply;
        }
    }
    return std::nullopt;
}

bool OutgoingReplies::reconcile(const QString &dialogId, const QList<MessengerDialogChatMessage> &messages)
{
    load();
    const qsizetype before = m_unsent.size();
    m_unsent.removeIf([&](const Reply &reply) {
        // Known by its own token only: a reply kept by an earlier version carries its page's,
        // which other replies share, and stays offered for a resend.
        if (reply.dialogId != dialogId || reply.dialogSessionId.isEmpty()
            || reply.dialogSessionId != reply.id)
            return false;
        // A message under the reply's own local id is no proof of arrival. For a reply with id and
        // token "a1", a manager's message with token "a1" and id "907" removes it, while one with
        // token "a1" and id "a1" does not.
        return std::any_of(messages.cbegin(), messages.cend(), [&reply](const MessengerDialogChatMessage &m) {
            return m.direction() == MessengerDialogChatMessageDirection::fromManager
                && m.dialogSessionId() == reply.dialogSessionId && m.id() != reply.id;
        });
    });
    if (m_unsent.size() == before)
        return false;
    log.i(this, QStringLiteral("reconcile: a reply thought unsent had arrived: dialogId:") + dialogId);
    keep();
    Q_EMIT unsentChanged(dialogId);
    return true;
}

void OutgoingReplies::clear()
{
    ++m_generation;
    m_sending.clear();
    m_unsent.clear();
    // Lets the next load() read again, for whoever is signed in by then.
    m_loadedFor.clear();
}

void OutgoingReplies::load() const
{
    if (!m_keeping.store || !m_loadedFor.isEmpty())
        return;
    const QString owner = m_keeping.owner ? m_keeping.owner() : QString();
    // m_loadedFor stays empty here, so a later call tries again once somebody has signed in.
    if (owner.isEmpty())
        return;
    m_loadedFor = owner;
    // Replies may be in memory before the first read. With r1 and r2 in the store and r2 in
    // m_sending, only r1 is added and `found` is 1.
    const auto known = [this](const QString &id) {
        const auto same = [&id](const Reply &r) { return r.id == id; };
        return std::any_of(m_unsent.cbegin(), m_unsent.cend(), same)
            || std::any_of(m_sending.cbegin(), m_sending.cend(), same);
    };
    int found = 0;
    for (const StoredReply &kept : m_keeping.store->getReplies(owner)) {
        if (known(kept.id))
            continue;
        m_unsent.append(Reply { kept.id, kept.dialogId, kept.text, kept.dialogSessionId, kept.at });
        ++found;
    }
    if (found > 0)
        log.i(this, QStringLiteral("load: %1 unsent replies kept from an earlier run").arg(found));
}

void OutgoingReplies::keep()
{
    if (!m_keeping.store)
        return;
    // Brings an earlier run's replies into m_unsent first, so that the list handed to the store
    // includes them.
    load();
    // Nobody signed in, or another agent now: the kept replies went with the sign-out and
    // are not written back.
    if (m_loadedFor.isEmpty() || !m_keeping.owner || m_keeping.owner() != m_loadedFor)
        return;
    QList<StoredReply> kept;
    // m_sending grows at its end, so it is walked backwards to give newest first: sending [a, b]
    // and unsent [c] are kept as b, a, c.
    for (auto it = m_sending.crbegin(); it != m_sending.crend(); ++it)
        kept.append(stored(*it));
    for (const Reply &reply : std::as_const(m_unsent))
        kept.append(stored(reply));
    m_scope.start(m_keeping.store->setReplies(m_loadedFor, kept), [this](std::exception_ptr failure) {
        // Still in memory for this run; the store tells the agent what it could not write.
        log.e(this, QStringLiteral("keep"), LogError::withStack(failure));
    });
}

} // namespace qv
