#pragma once

#include "models/messenger/media_stream_value.h"

#include <QList>
#include <QObject>
#include <QString>

#include <unordered_map>

namespace qv {

/**
 * @brief The live states of the attachments the media engine has loaded or started since the
 * program started, of every dialogue: media id -> MediaStreamValue, in insertion order.
 */
class MediaStateMap
{
public:
    const MediaStreamValue *find(const QString &mediaId) const;
    bool contains(const QString &mediaId) const { return m_values.count(mediaId) > 0; }
    /// Adds a state, or replaces it in its place.
    void put(const QString &mediaId, MediaStreamValue value);
    void clear();
    int size() const { return int(m_order.size()); }
    bool isEmpty() const { return m_order.isEmpty(); }
    /// The media ids in insertion order.
    const QList<QString> &mediaIds() const { return m_order; }

private:
    QList<QString> m_order;
    std::unordered_map<QString, MediaStreamValue> m_values;
};

/**
 * @brief A listener's handle on the engine's broadcast of live states (a dialogue's media
 * stream): every broadcast carries the whole map; the listener picks the media ids it shows.
 * Deleting the handle ends the subscription.
 */
class MediaStatesSubscription : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void statesChanged(const qv::MediaStateMap &states);
};

} // namespace qv
