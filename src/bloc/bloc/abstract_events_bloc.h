#pragma once

#include "bloc/bloc/abstract_internet_bloc.h"
#include "data_providers/events_data_providers/events_listener.h"
#include "repositories/events_repository.h"

#include <QPointer>

#include <memory>

namespace qv {

/**
 * @brief A controller that hears the server events of the two event channels besides the
 * lifecycle and connectivity.
 *
 * The events repository is given to the constructor, so it is known before startListeners()
 * runs. Every event callback does nothing by default and writes no log line.
 */
template<class S> class AbstractEventsBloc : public AbstractInternetBloc<S>
{
public:
    AbstractEventsBloc(EventsRepository *eventsRepository, S initial, QObject *parent = nullptr)
        : AbstractInternetBloc<S>(std::move(initial), parent)
        , m_eventsRepository(eventsRepository)
    { }

    ~AbstractEventsBloc() override
    {
        if (m_eventsListener && m_eventsRepository)
            m_eventsRepository->removeListener(m_eventsListener);
    }

    EventsRepository *eventsRepository() const { return m_eventsRepository; }
    const std::shared_ptr<EventsListener> &eventsListener() const { return m_eventsListener; }

    // One hook for each event of the event table; override the ones the controller hears.
#define QV_EVENTS_BLOC_HOOK(callback, name, Payload, parameters)                                             \
    virtual void callback parameters                                                                         \
    { }
    QV_SERVER_EVENTS(QV_EVENTS_BLOC_HOOK)
#undef QV_EVENTS_BLOC_HOOK

    // Push events of mobile builds; the desktop channels never raise them.
    virtual void onIncomingCall()
    { }
    virtual void onMissedCall()
    { }
    virtual void onPingEvent()
    { }

protected:
    void addListeners() override
    {
        AbstractInternetBloc<S>::addListeners();
        if (!m_eventsListener)
            m_eventsListener = buildEventsListener();
        if (m_eventsRepository)
            m_eventsRepository->addListener(m_eventsListener);
    }

    void removeListeners() override
    {
        AbstractInternetBloc<S>::removeListeners();
        if (m_eventsListener && m_eventsRepository)
            m_eventsRepository->removeListener(m_eventsListener);
    }

private:
    std::shared_ptr<EventsListener> buildEventsListener()
    {
        auto *self = this;
        auto l = std::make_shared<EventsListener>();
#define QV_EVENTS_BLOC_FORWARD(callback, name, Payload, parameters)                                          \
    l->callback = [self](auto... arguments) { self->callback(std::move(arguments)...); };
        QV_SERVER_EVENTS(QV_EVENTS_BLOC_FORWARD)
#undef QV_EVENTS_BLOC_FORWARD
        return l;
    }

    QPointer<EventsRepository> m_eventsRepository;
    std::shared_ptr<EventsListener> m_eventsListener;
};

} // namespace qv
