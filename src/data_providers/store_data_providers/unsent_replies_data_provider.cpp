/*
 * Saves a list of unsent replies together with its owner's id as a single JSON entry, and rebuilds
 * the list on reading. Each write replaces or removes the whole entry, so a caller must pass the
 * full list, not just an addition. Reading checks the owner first and then each reply by itself.
 */
#include "data_providers/store_data_providers/unsent_replies_data_provider.h"

#include "app/app_logs.h"

namespace qv {

namespace {

// A missing member, a member of another type and an `object` that is not a JSON object all end in
// the same exception, which getReplies catches.
QString textOf(const Json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        throw std::runtime_error(std::string("a kept reply has no text member ") + name);
    return toQString(it->get<std::string>());
}

} // namespace

QList<StoredReply> UnsentRepliesDataProvider::getReplies(const QString &owner) const
{
    log.d(this, QStringLiteral("getReplies"));
    QList<StoredReply> replies;
    try {
        const auto data = m_storage->get(key);
        // The order matters: the entry must exist before it is dereferenced. An entry of another
        // owner is left in the store, only not returned.
        if (!data || owner.isEmpty() || textOf(*data, "owner") != owner)
            return replies;
        const auto list = data->find("replies");
        if (list == data->end() || !list->is_array())
            return replies;
        for (const Json &item : *list) {
            // One damaged reply does not cost the others.
            try {
                StoredReply reply;
                reply.id = textOf(item, "id");
                reply.dialogId = textOf(item, "dialogId");
                reply.text = textOf(item, "text");
                reply.dialogSessionId = textOf(item, "dialogSessionId");
                // A missing "at" drops the reply, but text that is no ISO date gives an invalid
                // QDateTime and the reply is kept.
                reply.at = QDateTime::fromString(textOf(item, "at"), Qt::ISODateWithMs);
                if (reply.id.isEmpty() || reply.dialogId.isEmpty())
                    throw std::runtime_error("a kept reply has no id or dialogue");
                replies.append(std::move(reply));
            } catch (const std::exception &error) {
                log.e(this, QStringLiteral("getReplies"), LogError::withStack(error));
            }
        }
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("getReplies"), LogError::withStack(error));
    }
    return replies;
}

QCoro::Task<> UnsentRepliesDataProvider::setReplies(const QString &owner, const QList<StoredReply> &replies)
{
    log.d(this, QStringLiteral("setReplies"));
    // An empty list is never stored, so the owner's id does not stay behind without replies.
    if (replies.isEmpty())
        return inForce(m_storage->remove(key), key);
    // The array keeps the caller's order, and getReplies returns it unchanged, so newest first
    // holds only if the caller passes it that way.
    Json list = Json::array();
    for (const StoredReply &reply : replies) {
        list.push_back(Json { { "id", toStdString(reply.id) }, { "dialogId", toStdString(reply.dialogId) },
            { "text", toStdString(reply.text) }, { "dialogSessionId", toStdString(reply.dialogSessionId) },
            { "at", toStdString(reply.at.toString(Qt::ISODateWithMs)) } });
    }
    return inForce(m_storage->set(key, Json { { "owner", toStdString(owner) }, { "replies", list } }), key);
}

QCoro::Task<> UnsentRepliesDataProvider::clear()
{
    log.d(this, QStringLiteral("clear"));
    return inForce(m_storage->remove(key), key);
}

} // namespace qv
