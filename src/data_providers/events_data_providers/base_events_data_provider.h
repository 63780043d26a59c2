#pragma once

#include "data_providers/events_data_providers/events_listener.h"

#include <QByteArray>
#include <QObject>

#include <memory>
#include <vector>

namespace qv {

/**
 * @brief The registered event listeners and the dispatch of one frame to them.
 *
 * Listeners are called in registration order, each in a guarded block of its own. The
 * dispatch walks a copy of the list: a listener removed during delivery gets nothing more
 * of that frame, one added during delivery gets the next frame.
 */
class BaseEventsDataProvider : public QObject
{
    Q_OBJECT

public:
    using ListenerPtr = std::shared_ptr<EventsListener>;

    explicit BaseEventsDataProvider(QObject *parent = nullptr);
    ~BaseEventsDataProvider() override;

    void addListener(ListenerPtr listener);
    /// Removes the first registration of the listener.
    void removeListener(const ListenerPtr &listener);
    void removeAllListeners();
    int listenerCount() const { return int(m_listeners.size()); }

    /// Decodes one text frame and calls the listeners; never throws.
    void onData(const QByteArray &frame);

    /// The event names of the event table, in its order.
    static const QStringList &eventNames();

private:
    bool isRegistered(const EventsListener *listener) const;

    std::vector<ListenerPtr> m_listeners;
};

} // namespace qv
