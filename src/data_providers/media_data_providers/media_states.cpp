/*
 * Keeps states in a hash map for lookup and their ids in a list for insertion order; put() and
 * clear() change both together, so each id stands once in the list.
 */
#include "data_providers/media_data_providers/media_states.h"

namespace qv {

const MediaStreamValue *MediaStateMap::find(const QString &mediaId) const
{
    const auto it = m_values.find(mediaId);
    return it == m_values.end() ? nullptr : &it->second;
}

void MediaStateMap::put(const QString &mediaId, MediaStreamValue value)
{
    const auto it = m_values.find(mediaId);
    if (it != m_values.end()) {
        it->second = std::move(value);
        return;
    }
    m_values.emplace(mediaId, std::move(value));
    m_order.append(mediaId);
}

void MediaStateMap::clear()
{
    m_values.clear();
    m_order.clear();
}

} // namespace qv
