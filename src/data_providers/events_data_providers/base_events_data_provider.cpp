/*
 * Turns one text frame into a typed callback on the registered listeners. A table built from
 * QV_SERVER_EVENTS maps an event name to a function that decodes the payload and calls the
 * matching callback, so an entry in that list serves both the dispatch and eventNames(). onData
 * first parses the frame and finds its name, dropping the frame when either fails, and then
 * delivers to one listener after another. The listener list takes no lock, so registration and
 * delivery belong on one thread.
 */
#include "data_providers/events_data_providers/base_events_data_provider.h"

#include "app/app_logs.h"

#include <QHash>

#include <tuple>
#include <type_traits>

namespace qv {

namespace {

// Takes the parameters out of a void(A...) signature to name the EventArguments type that a
// payload's decode must return. The general template has no body, so a callback returning anything
// but void does not compile.
template<class F> struct CallbackArguments;
template<class... A> struct CallbackArguments<void(A...)>
{
    using Type = EventArguments<A...>;
};

// Reads the payload only for a listener that wants the event: a malformed one fails this
// listener's delivery, as its own callback failing would.
template<class Payload, class Signature>
void deliverTo(const std::function<Signature> &callback, const Json &frame)
{
    static_assert(
        std::is_same_v<decltype(Payload::decode(frame)), typename CallbackArguments<Signature>::Type>,
        "the payload reader must give exactly the callback's parameters");
    if (!callback)
        return;
    // An empty result from decode means no call and no error; a filled one is moved out and spread
    // over the callback's parameters.
    if (auto arguments = Payload::decode(frame))
        std::apply(callback, std::move(*arguments));
}

using Delivery = void (*)(const EventsListener &, const Json &);

// Built once, on the first call. The lambdas capture nothing, which is what lets them convert to
// the plain function pointer Delivery; the listener and the frame come in as arguments.
const QHash<QString, Delivery> &deliveries()
{
    static const QHash<QString, Delivery> byName {
#define QV_EVENTS_DELIVERY(callback, name, Payload, parameters)                                              \
    { QStringLiteral(name), [](const EventsListener &listener, const Json &frame) {                          \
         deliverTo<Payload>(listener.callback, frame);                                                       \
     } },
        QV_SERVER_EVENTS(QV_EVENTS_DELIVERY)
#undef QV_EVENTS_DELIVERY
    };
    return byName;
}

} // namespace

BaseEventsDataProvider::BaseEventsDataProvider(QObject *parent)
    : QObject(parent)
{ }

BaseEventsDataProvider::~BaseEventsDataProvider() = default;

// Expands the same list as deliveries(), so the names given here are the ones that have a
// delivery.
const QStringList &BaseEventsDataProvider::eventNames()
{
    static const QStringList names {
#define QV_EVENTS_NAME(callback, name, Payload, parameters) QStringLiteral(name),
        QV_SERVER_EVENTS(QV_EVENTS_NAME)
#undef QV_EVENTS_NAME
    };
    return names;
}

void BaseEventsDataProvider::addListener(ListenerPtr listener)
{
    log.d(this, QStringLiteral("addListener"));
    // A null listener is dropped, which lets onData dereference the entries unchecked. There is no
    // test for duplicates: a listener added twice is called twice for a frame and takes two
    // removals.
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
    // Compares addresses, so a listener registered twice still counts as registered after one
    // removal.
    return std::any_of(m_listeners.begin(), m_listeners.end(),
        [listener](const auto &item) { return item.get() == listener; });
}

void BaseEventsDataProvider::onData(const QByteArray &frameText)
{
    // Declared outside the try because the delivery loop needs both after it.
    Json frame;
    QString name;
    try {
        frame = parseJson(frameText);
        if (!frame.is_object())
            throw JsonReadError(
                QStringLiteral("event"), QString(), QStringLiteral("the frame is not an object"));
        const auto eventId = frame.find("eventid");
        // A non-null eventid wins over event, and a null one counts as absent: eventid null with
        // event "a" gives "a", but eventid 5 with event "a" is rejected below, since event is not
        // consulted then. One branch is a temporary, so the expression yields a copy that the
        // reference keeps alive.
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
    // An unlisted name gives a null pointer. It is tested inside the loop, so an unknown event is
    // logged once per listener reached, and not at all when none is registered.
    const auto delivery = deliveries().value(name);
    // A copy, so that a callback may add or remove listeners without breaking the walk.
    const std::vector<ListenerPtr> listeners = m_listeners;
    // The copied list also shares ownership, so a listener that removes itself in its callback
    // stays alive until the walk ends.
    for (const auto &listener : listeners) {
        if (!isRegistered(listener.get()))
            continue; // removed by an earlier callback of this frame
        try {
            if (delivery)
                delivery(*listener, frame);
            else
                log.w(this, QStringLiteral("onData: Unknown event:") + name);
        } catch (...) {
            log.e(this, QStringLiteral("onData:listeners data:") + QString::fromUtf8(frameText),
                LogError::withStack(std::current_exception()));
        }
    }
}

} // namespace qv
