#include "data_providers/events_data_providers/base_events_data_provider.h"

#include "app/app_logs.h"

namespace qv {

namespace {

const Json &textObject(const Json &frame)
{
    const auto it = frame.find("text");
    if (it == frame.end() || !it->is_object())
        throw JsonReadError(
            QStringLiteral("event"), QStringLiteral("text"), QStringLiteral("is not an object"));
    return *it;
}

QString requireText(const Json &object, const char *key)
{
    return JsonReader(object, QStringLiteral("event")).requireString(key);
}

// "customStatusId": an integer, a decimal text, or nothing.
std::optional<qint64> customStatusId(const Json &frame)
{
    const auto it = frame.find("customStatusId");
    if (it == frame.end())
        return std::nullopt;
    if (it->is_number_integer())
        return wholeNumberOf(*it);
    if (it->is_string()) {
        bool ok = false;
        const qint64 value = toQString(it->get<std::string>()).toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> looseText(const Json &frame, const char *key)
{
    const auto it = frame.find(key);
    if (it == frame.end() || !it->is_string())
        return std::nullopt;
    return toQString(it->get<std::string>());
}

// Calls the listener's callback for the event; false when the name is none of the 21.
bool deliver(const EventsListener &l, const QString &name, const Json &frame)
{
    if (name == QLatin1String("new_dialog_vesk")) {
        if (l.onNewDialogEvent)
            l.onNewDialogEvent();
    } else if (name == QLatin1String("dialog_taken_vesk")) {
        if (l.onDialogTakenEvent)
            l.onDialogTakenEvent();
    } else if (name == QLatin1String("dialog_closed_vesk")) {
        if (l.onDialogClosedEvent) {
            const Json &text = textObject(frame);
            l.onDialogClosedEvent(requireText(text, "dialog_id"),
                JsonReader(text, QStringLiteral("event")).requireBool("isAutoClosedByTimeout"));
        }
    } else if (name == QLatin1String("outboundCall")) {
        if (l.onOutBoundCallEvent) {
            const Json &text = textObject(frame);
            l.onOutBoundCallEvent(requireText(text, "to"), requireText(text, "from"));
        }
    } else if (name == QLatin1String("live")) {
        if (l.onLiveEvent) {
            const Json &text = textObject(frame);
            l.onLiveEvent(
                requireText(JsonReader(text, QStringLiteral("event")).requireObject("data"), "clientId"));
        }
    } else if (name == QLatin1String("crmData")) {
        if (l.onCrmData) {
            const Json &text = textObject(frame);
            l.onCrmData(requireText(text, "caller"), text);
        }
    } else if (name == QLatin1String("transferCall")) {
        if (l.onTransferCall) {
            const Json &text = textObject(frame);
            l.onTransferCall(requireText(text, "originClid"), requireText(text, "caller"),
                requireText(text, "to"),
                JsonReader(text, QStringLiteral("event")).optNullableString("clientId"));
        }
    } else if (name == QLatin1String("contactsSyncedMiniCrm")) {
        if (l.onContactsSyncedMiniCrm)
            l.onContactsSyncedMiniCrm();
    } else if (name == QLatin1String("autoDndNotification")) {
        if (l.onAutoDndNotification)
            l.onAutoDndNotification();
    } else if (name == QLatin1String("statusChanged")) {
        if (l.onStatusChanged) {
            const auto sipName = looseText(frame, "sipname");
            const auto status = looseText(frame, "status");
            const auto initiatorText = looseText(frame, "changeStatusInitiator");
            const auto initiator
                = initiatorText ? changeStatusInitiatorFromText(*initiatorText) : std::nullopt;
            if (sipName && status && initiator)
                l.onStatusChanged(*sipName, *status, *initiator, customStatusId(frame));
        }
    } else if (name == QLatin1String("message_from_vesk")) {
        if (l.onChatMessage)
            l.onChatMessage(MessengerWSSDialogChat::fromJson(textObject(frame)));
    } else if (name == QLatin1String("message_media_download_fail")) {
        if (l.onChatMediaMessageError)
            l.onChatMediaMessageError(MessengerWSSMediaError::fromJson(frame));
    } else if (name == QLatin1String("message_media_uploaded")) {
        if (l.onChatMediaUploaded)
            l.onChatMediaUploaded(MessengerWSSMediaUploaded::fromJson(frame));
    } else if (name == QLatin1String("receivedPhoneNumber")) {
        if (l.onReceivedPhoneNumber) {
            const Json &text = textObject(frame);
            l.onReceivedPhoneNumber(requireText(text, "dialog_id"), requireText(text, "phone"));
        }
    } else if (name == QLatin1String("receivedClientData")) {
        if (l.onReceivedClientData) {
            const Json &text = textObject(frame);
            l.onReceivedClientData(requireText(text, "dialogId"),
                JsonReader(text, QStringLiteral("event")).optNullableString("clientPhoneNumber"));
        }
    } else if (name == QLatin1String("dialog_transfer_vesk")) {
        if (l.onDialogTransferVesk)
            l.onDialogTransferVesk(requireText(textObject(frame), "from_manager_fio"));
    } else if (name == QLatin1String("dialog_counter_cleared_vesk")) {
        if (l.onDialogCounterCleared)
            l.onDialogCounterCleared(requireText(textObject(frame), "dialog_id"));
    } else if (name == QLatin1String("staffWasRemovedFromPowerDialer")) {
        if (l.onStaffWasRemovedFromPowerDialer)
            l.onStaffWasRemovedFromPowerDialer(requireText(frame, "sipname"));
    } else if (name == QLatin1String("staffWasAddedToPowerDialer")) {
        if (l.onStaffWasAddedToPowerDialer)
            l.onStaffWasAddedToPowerDialer(requireText(frame, "sipname"));
    } else if (name == QLatin1String("powerDialerHasNewNumbers")) {
        if (l.onPowerDialerHasNewNumbers)
            l.onPowerDialerHasNewNumbers(requireText(frame, "sipname"));
    } else if (name == QLatin1String("wrapup_time_settings_updated")) {
        if (l.onWrapUpTimeSettingsUpdated)
            l.onWrapUpTimeSettingsUpdated(frame);
    } else {
        return false;
    }
    return true;
}

} // namespace

BaseEventsDataProvider::BaseEventsDataProvider(QObject *parent)
    : QObject(parent)
{ }

BaseEventsDataProvider::~BaseEventsDataProvider() = default;

const QStringList &BaseEventsDataProvider::eventNames()
{
    static const QStringList names { QStringLiteral("new_dialog_vesk"), QStringLiteral("dialog_taken_vesk"),
        QStringLiteral("dialog_closed_vesk"), QStringLiteral("outboundCall"), QStringLiteral("live"),
        QStringLiteral("crmData"), QStringLiteral("transferCall"), QStringLiteral("contactsSyncedMiniCrm"),
        QStringLiteral("autoDndNotification"), QStringLiteral("statusChanged"),
        QStringLiteral("message_from_vesk"), QStringLiteral("message_media_download_fail"),
        QStringLiteral("message_media_uploaded"), QStringLiteral("receivedPhoneNumber"),
        QStringLiteral("receivedClientData"), QStringLiteral("dialog_transfer_vesk"),
        QStringLiteral("dialog_counter_cleared_vesk"), QStringLiteral("staffWasRemovedFromPowerDialer"),
        QStringLiteral("staffWasAddedToPowerDialer"), QStringLiteral("powerDialerHasNewNumbers"),
        QStringLiteral("wrapup_time_settings_updated") };
    return names;
}

void BaseEventsDataProvider::addListener(ListenerPtr listener)
{
    log.d(this, QStringLiteral("addListener"));
    if (listener)
        m_listeners.push_back(std::move(listener));
}

void BaseEventsDataProvider::removeListener(const ListenerPtr &listener)
{
    log.d(this, QStringLiteral("removeListener"));
    if (!listener)
        return;
    const auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end())
        m_listeners.erase(it);
}

void BaseEventsDataProvider::removeAllListeners()
{
    log.d(this, QStringLiteral("removeAllListeners"));
    m_listeners.clear();
}

bool BaseEventsDataProvider::isRegistered(const EventsListener *listener) const
{
    return std::any_of(m_listeners.begin(), m_listeners.end(),
        [listener](const auto &item) { return item.get() == listener; });
}

void BaseEventsDataProvider::onData(const QByteArray &frameText)
{
    Json frame;
    QString name;
    try {
        frame = parseJson(frameText);
        if (!frame.is_object())
            throw JsonReadError(
                QStringLiteral("event"), QString(), QStringLiteral("the frame is not an object"));
        const auto eventId = frame.find("eventid");
        const Json &nameValue
            = eventId != frame.end() && !eventId->is_null() ? *eventId : frame.value("event", Json());
        if (!nameValue.is_string())
            throw JsonReadError(
                QStringLiteral("event"), QStringLiteral("event"), QStringLiteral("no event name"));
        name = toQString(nameValue.get<std::string>());
        if (log.isLogging()) {
            const auto text = frame.find("text");
            log.d(this,
                QStringLiteral("onData event:") + name + QStringLiteral(" text:")
                    + (text == frame.end() ? QStringLiteral("null") : toQString(text->dump()))
                    + QStringLiteral(" listeners:") + QString::number(m_listeners.size()));
        }
    } catch (...) {
        log.e(this, QStringLiteral("onData: data:") + QString::fromUtf8(frameText),
            LogError::withStack(std::current_exception()));
        return;
    }
    // A copy, so that a callback may add or remove listeners without breaking the walk.
    const std::vector<ListenerPtr> listeners = m_listeners;
    for (const auto &listener : listeners) {
        if (!isRegistered(listener.get()))
            continue; // removed by an earlier callback of this frame
        try {
            if (!deliver(*listener, name, frame))
                log.w(this, QStringLiteral("onData: Unknown event:") + name);
        } catch (...) {
            log.e(this, QStringLiteral("onData:listeners data:") + QString::fromUtf8(frameText),
                LogError::withStack(std::current_exception()));
        }
    }
}

} // namespace qv
