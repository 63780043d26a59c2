#pragma once

#include "bloc/bloc/abstract_internet_bloc.h"
#include "data_providers/events_data_providers/events_listener.h"
#include "repositories/events_repository.h"

#include <QPointer>

#include <memory>
#include <optional>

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

    virtual void onNewDialogEvent() { }
    virtual void onDialogTakenEvent() { }
    virtual void onDialogClosedEvent(QString dialogId, bool isAutoClosedByTimeout)
    {
        Q_UNUSED(dialogId)
        Q_UNUSED(isAutoClosedByTimeout)
    }
    virtual void onOutBoundCallEvent(QString to, QString from)
    {
        Q_UNUSED(to)
        Q_UNUSED(from)
    }
    virtual void onLiveEvent(QString clientId) { Q_UNUSED(clientId) }
    virtual void onCrmData(QString caller, Json data)
    {
        Q_UNUSED(caller)
        Q_UNUSED(data)
    }
    virtual void onTransferCall(
        QString originClid, QString caller, QString to, std::optional<QString> clientId)
    {
        Q_UNUSED(originClid)
        Q_UNUSED(caller)
        Q_UNUSED(to)
        Q_UNUSED(clientId)
    }
    virtual void onContactsSyncedMiniCrm() { }
    virtual void onAutoDndNotification() { }
    virtual void onStatusChanged(QString sipName, QString status, ChangeStatusInitiator initiator,
        std::optional<qint64> customStatusId)
    {
        Q_UNUSED(sipName)
        Q_UNUSED(status)
        Q_UNUSED(initiator)
        Q_UNUSED(customStatusId)
    }
    virtual void onChatMessage(MessengerWSSDialogChat chat) { Q_UNUSED(chat) }
    virtual void onChatMediaMessageError(MessengerWSSMediaError error) { Q_UNUSED(error) }
    virtual void onChatMediaUploaded(MessengerWSSMediaUploaded uploaded) { Q_UNUSED(uploaded) }
    virtual void onReceivedPhoneNumber(QString dialogId, QString phone)
    {
        Q_UNUSED(dialogId)
        Q_UNUSED(phone)
    }
    virtual void onReceivedClientData(QString dialogId, std::optional<QString> clientPhoneNumber)
    {
        Q_UNUSED(dialogId)
        Q_UNUSED(clientPhoneNumber)
    }
    virtual void onDialogTransferVesk(QString fromManagerFio) { Q_UNUSED(fromManagerFio) }
    virtual void onDialogCounterCleared(QString dialogId) { Q_UNUSED(dialogId) }
    virtual void onStaffWasRemovedFromPowerDialer(QString sipName) { Q_UNUSED(sipName) }
    virtual void onStaffWasAddedToPowerDialer(QString sipName) { Q_UNUSED(sipName) }
    virtual void onPowerDialerHasNewNumbers(QString sipName) { Q_UNUSED(sipName) }
    virtual void onWrapUpTimeSettingsUpdated(Json frame) { Q_UNUSED(frame) }

    // Push events of mobile builds; the desktop channels never raise them.
    virtual void onIncomingCall() { }
    virtual void onMissedCall() { }
    virtual void onPingEvent() { }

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
        l->onNewDialogEvent = [self] { self->onNewDialogEvent(); };
        l->onDialogTakenEvent = [self] { self->onDialogTakenEvent(); };
        l->onDialogClosedEvent
            = [self](QString id, bool byTimeout) { self->onDialogClosedEvent(std::move(id), byTimeout); };
        l->onOutBoundCallEvent
            = [self](QString to, QString from) { self->onOutBoundCallEvent(std::move(to), std::move(from)); };
        l->onLiveEvent = [self](QString clientId) { self->onLiveEvent(std::move(clientId)); };
        l->onCrmData
            = [self](QString caller, Json data) { self->onCrmData(std::move(caller), std::move(data)); };
        l->onTransferCall = [self](
                                QString origin, QString caller, QString to, std::optional<QString> clientId) {
            self->onTransferCall(std::move(origin), std::move(caller), std::move(to), std::move(clientId));
        };
        l->onContactsSyncedMiniCrm = [self] { self->onContactsSyncedMiniCrm(); };
        l->onAutoDndNotification = [self] { self->onAutoDndNotification(); };
        l->onStatusChanged = [self](QString sipName, QString status, ChangeStatusInitiator initiator,
                                 std::optional<qint64> customStatusId) {
            self->onStatusChanged(std::move(sipName), std::move(status), initiator, customStatusId);
        };
        l->onChatMessage = [self](MessengerWSSDialogChat chat) { self->onChatMessage(std::move(chat)); };
        l->onChatMediaMessageError
            = [self](MessengerWSSMediaError error) { self->onChatMediaMessageError(std::move(error)); };
        l->onChatMediaUploaded
            = [self](MessengerWSSMediaUploaded uploaded) { self->onChatMediaUploaded(std::move(uploaded)); };
        l->onReceivedPhoneNumber = [self](QString dialogId, QString phone) {
            self->onReceivedPhoneNumber(std::move(dialogId), std::move(phone));
        };
        l->onReceivedClientData = [self](QString dialogId, std::optional<QString> phone) {
            self->onReceivedClientData(std::move(dialogId), std::move(phone));
        };
        l->onDialogTransferVesk = [self](QString fio) { self->onDialogTransferVesk(std::move(fio)); };
        l->onDialogCounterCleared
            = [self](QString dialogId) { self->onDialogCounterCleared(std::move(dialogId)); };
        l->onStaffWasRemovedFromPowerDialer
            = [self](QString sipName) { self->onStaffWasRemovedFromPowerDialer(std::move(sipName)); };
        l->onStaffWasAddedToPowerDialer
            = [self](QString sipName) { self->onStaffWasAddedToPowerDialer(std::move(sipName)); };
        l->onPowerDialerHasNewNumbers
            = [self](QString sipName) { self->onPowerDialerHasNewNumbers(std::move(sipName)); };
        l->onWrapUpTimeSettingsUpdated
            = [self](Json frame) { self->onWrapUpTimeSettingsUpdated(std::move(frame)); };
        return l;
    }

    QPointer<EventsRepository> m_eventsRepository;
    std::shared_ptr<EventsListener> m_eventsListener;
};

} // namespace qv
