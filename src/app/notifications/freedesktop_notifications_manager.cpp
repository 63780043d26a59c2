/*
 * Shows desktop notifications over D-Bus and routes the clicks that come back to the callbacks
 * they were sent with. send() calls show() straight away or queues the notification, and
 * flushWaiting() empties that queue in order once the service is there. show() files the payload
 * under the server's id, where onActionInvoked() finds it, and records incoming calls by their own
 * id for clearByStringId(). The maps and the queue can change during a co_await on the bus, so
 * m_sending and m_flushing carry what other calls must know meanwhile.
 */
#include "app/notifications/freedesktop_notifications_manager.h"

#include "app/app_logs.h"
#include "app/app_window_manager.h"

#include <QCoreApplication>
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>
#include <QUuid>

namespace qv {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// Limit for the ordinary calls to the service; showLastWords() takes its own from the caller.
constexpr int callTimeoutMs = 10000;

// These keys go out in the Notify call and come back in ActionInvoked, so show() and
// onActionInvoked() must use the same ones.
const QString acceptKey = QStringLiteral("accept");
const QString declineKey = QStringLiteral("decline");
const QString defaultKey = QStringLiteral("default");

// An error reply that says the notification service is not (yet) on the bus.
bool isServiceMissing(const QDBusMessage &reply)
{
    // Other errors, a timeout among them, do not count as missing: show() throws for those instead
    // of asking for the notification to be kept.
    return reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"));
}

// Runs a payload callback, if there is one, and logs a std::exception it throws. The exception
// does not reach the D-Bus slot, so the steps after the callback, such as closing the
// notification, still run.
void guarded(
    const FreedesktopNotificationsManager *self, const std::function<void()> &callback, const char *name)
{
    if (!callback)
        return;
    try {
        callback();
    } catch (const std::exception &error) {
        log.e(self, QString::fromLatin1(name), LogError::withStack(error));
    }
}

} // namespace

FreedesktopNotificationsManager &FreedesktopNotificationsManager::instance()
{
    static auto *manager = new FreedesktopNotificationsManager;
    return *manager;
}

FreedesktopNotificationsManager::FreedesktopNotificationsManager()
    : m_bus(QDBusConnection::sessionBus())
    , m_showWindow([] { appWindowManager.show(); })
{ }

bool FreedesktopNotificationsManager::isPlatformCompliant() const
{
    log.d(this, QStringLiteral("isPlatformCompliant"));
    return true;
}

// The signal subscriptions and the watcher are made on m_bus during initialization; a bus set
// after that would carry the calls while the signals still came from the old one.
void FreedesktopNotificationsManager::setBus(const QDBusConnection &bus)
{
    m_bus = bus;
}

void FreedesktopNotificationsManager::addActionListener(
    std::shared_ptr<NotificationsManagerActionListener> listener)
{
    // Null listeners are refused here, which is why onActionInvoked() uses the pointers without a
    // test.
    if (listener)
        m_actionListeners.push_back(std::move(listener));
}

QCoro::Task<bool> FreedesktopNotificationsManager::initialization()
{
    log.d(this, QStringLiteral("initialization"));
    if (!m_bus.isConnected()) {
        log.e(this, QStringLiteral("initialization"), LogError(QStringLiteral("no session bus")));
        co_return false;
    }
    // Keeps a repeated initialization from connecting the slots twice, which would run each action
    // twice.
    if (!m_subscribed) {
        const bool actions = m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
            SLOT(onActionInvoked(uint, QString)));
        const bool closed = m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"),
            this, SLOT(onNotificationClosed(uint, uint)));
        if (!actions || !closed) {
            log.e(this, QStringLiteral("initialization"),
                LogError(QStringLiteral("cannot subscribe: ") + m_bus.lastError().message()));
            co_return false;
        }
        // The watcher covers a notification server that starts after this program, or is replaced
        // while it runs.
        m_watcher = std::make_unique<QDBusServiceWatcher>(service, m_bus,
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForOwnerChange);
        // The returned task is not kept: a QCoro task starts at once and runs on by itself.
        connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] { flushWaiting(); });
        // Another server may read the body otherwise.
        connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this] { m_bodyMarkup.reset(); });
        m_subscribed = true;
    }
    // Notifications raised while this service was starting go out once it is up.
    QTimer::singleShot(0, this, [this] {
        // Checked when the timer fires, as the manager may have been disposed by then. If the
        // service is still absent, the watcher's signal does the flush later.
        if (isInitialized() && serviceAvailable())
            flushWaiting();
    });
    co_return true;
}

// Undoes the subscriptions and forgets every notification, waiting or shown. A flushWaiting()
// suspended in show() finds the queue empty when it resumes. The action listeners stay registered.
QCoro::Task<> FreedesktopNotificationsManager::dispose()
{
    if (m_subscribed) {
        m_bus.disconnect(service, path, interface, QStringLiteral("ActionInvoked"), this,
            SLOT(onActionInvoked(uint, QString)));
        m_bus.disconnect(service, path, interface, QStringLiteral("NotificationClosed"), this,
            SLOT(onNotificationClosed(uint, uint)));
        m_watcher.reset();
        m_subscribed = false;
    }
    m_waiting.clear();
    m_sending.clear();
    m_byServerId.clear();
    m_recorded.clear();
    co_await App::dispose();
}

bool FreedesktopNotificationsManager::serviceAvailable() const
{
    // Asks the bus daemon and blocks for its answer. The interface pointer is null without a bus
    // connection, and a failed query yields false.
    return m_bus.interface() && m_bus.interface()->isServiceRegistered(service).value();
}

// The -1 is a fixed answer, not an id. Throws when the manager is neither set up nor being set up,
// and passes on what show() throws when the service refuses a notification that is sent directly.
QCoro::Task<int> FreedesktopNotificationsManager::send(
    QString body, QString title, std::optional<QString> id, NotificationPayload payload, bool playSound)
{
    log.d(this, QStringLiteral("send"));
    if (!isInitialized() && !isInitializing())
        throw std::runtime_error("the notification service is not set up");
    Waiting notification;
    notification.hasId = id.has_value();
    // A generated id only reaches the action listeners: with hasId false the notification is
    // neither recorded nor found by clearByStringId().
    notification.id = id.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    notification.title = std::move(title);
    notification.body = std::move(body);
    notification.silent = !playSound;
    notification.payload = std::move(payload);
    if (!isInitialized() || m_flushing || !m_waiting.empty() || !serviceAvailable()) {
        // The notification service (or ours) is still starting: keep it for later, behind
        // the ones already waiting.
        enqueue(std::move(notification));
        // Covers a notification queued only because others were ahead of it. If a flush is already
        // running, this call returns at once and the running loop takes the new entry in its turn.
        if (isInitialized() && serviceAvailable())
            co_await flushWaiting();
        co_return -1;
    }
    // show() works on a copy, so the notification is still whole here when it has to be queued.
    if (!co_await show(notification))
        enqueue(std::move(notification));
    co_return -1;
}

// Keeps at most maxWaiting entries by giving up the oldest: with 32 waiting, a 33rd at the back
// pushes out the first. An entry put back at the front is itself the oldest, so in a full queue it
// is the one dropped.
void FreedesktopNotificationsManager::enqueue(Waiting notification, bool front)
{
    if (int(m_waiting.size()) >= maxWaiting) {
        if (front)
            return;
        m_waiting.pop_front();
    }
    if (front)
        m_waiting.push_front(std::move(notification));
    else
        m_waiting.push_back(std::move(notification));
}

QCoro::Task<> FreedesktopNotificationsManager::flushWaiting()
{
    // Several events can ask for a flush at the same time; a second loop would show notifications
    // out of order. send() also looks at this flag and queues behind the running loop.
    if (m_flushing)
        co_return;
    m_flushing = true;
    while (!m_waiting.empty() && isInitialized()) {
        // Taken out of the queue before the co_await, because send() and clearByStringId() may
        // change the queue while show() is suspended.
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        try {
            if (!co_await show(next)) {
                // The service left the bus again: the rest waits for it to come back.
                enqueue(std::move(next), true);
                break;
            }
        } catch (const std::exception &error) {
            // Its sender was told -1 long ago: this one is lost, the others still go out.
            log.e(this, QStringLiteral("send"), LogError::withStack(error));
        }
    }
    m_flushing = false;
}

// Relies on nothing but m_bus and keeps no record of the notification, so later signals about it
// are ignored by the slots.
QCoro::Task<bool> FreedesktopNotificationsManager::showLastWords(
    QString title, QString body, std::chrono::milliseconds timeout)
{
    log.d(this, QStringLiteral("showLastWords"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorvanta-telvano"));
    // The hint has to travel as a D-Bus byte, hence uchar; 2 is the critical level.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2)));
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The texts are the program's own, without markup; it stays until the agent closes it.
    call << applicationName << uint(0) << QStringLiteral("quorvanta-telvano") << title << body
         << QStringList() << hints << int(0);
    const QDBusMessage reply = co_await m_bus.asyncCall(call, int(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        log.w(this, QStringLiteral("showLastWords: ") + reply.errorMessage());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> FreedesktopNotificationsManager::show(Waiting notification)
{
    // A flat list of key and label pairs: an ordinary notification has one pair, an incoming call
    // three.
    QStringList actions { defaultKey, QString() };
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorvanta-telvano"));
    if (notification.silent)
        hints.insert(QStringLiteral("suppress-sound"), true);
    if (notification.payload.isIncomingCall) {
        actions << acceptKey << QCoreApplication::translate("qv", "Accept") << declineKey
                << QCoreApplication::translate("qv", "Decline");
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2)));
    }
    // From here a clear of this notice is noted, to close it once the server has it.
    if (notification.hasId)
        m_sending.insert(notification.id, false);
    // A server that reads markup in the body would draw a customer's "<b>" or fetch the
    // picture of an "<img>" in a message: the text is escaped for such a server. Asked once
    // per server (a new one is asked again).
    if (!m_bodyMarkup) {
        const QDBusMessage ask
            = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
        // An error reply leaves m_bodyMarkup unset, so the next notification asks again.
        const QDBusMessage capabilities = co_await m_bus.asyncCall(ask, callTimeoutMs);
        if (capabilities.type() == QDBusMessage::ReplyMessage && !capabilities.arguments().isEmpty())
            m_bodyMarkup = capabilities.arguments().constFirst().toStringList().contains(
                QStringLiteral("body-markup"));
    }
    const QString body = m_bodyMarkup.value_or(false) ? notification.body.toHtmlEscaped() : notification.body;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The 0 asks for a new notification instead of replacing one, and -1 leaves the display time
    // to the server.
    call << applicationName << uint(0) << QStringLiteral("quorvanta-telvano") << notification.title << body
         << actions << hints << int(-1);
    const QDBusMessage reply = co_await m_bus.asyncCall(call, callTimeoutMs);
    // Taken before the reply is judged, so the mark is gone on the error paths too.
    const bool clearedMeanwhile = notification.hasId && m_sending.take(notification.id);
    // Not shown: it waits for the service, unless it was cleared meanwhile (then it is done).
    if (isServiceMissing(reply))
        co_return clearedMeanwhile;
    // A refusal goes to the caller as an exception: send() passes it on, flushWaiting() logs it
    // and continues.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw std::runtime_error("Notify failed: " + reply.errorMessage().toStdString());
    const uint serverId = reply.arguments().constFirst().toUInt();
    if (clearedMeanwhile) {
        // The call ended while its notice was on its way: it must not stay on the screen.
        closeOnServer(serverId);
        co_return true;
    }
    m_byServerId.insert(serverId, Shown { notification.id, notification.hasId, notification.payload });
    // An incoming call without an id still gets its buttons, but cannot be cleared by id later.
    if (notification.payload.isIncomingCall && notification.hasId) {
        // A newer notification under the same id replaces the recorded one.
        if (m_recorded.contains(notification.id))
            m_byServerId.remove(m_recorded.value(notification.id));
        m_recorded.insert(notification.id, serverId);
    }
    co_return true;
}

// Does not wait for the reply; the entry in m_byServerId goes when the server reports the
// notification closed.
void FreedesktopNotificationsManager::closeOnServer(uint serverId)
{
    QDBusMessage close
        = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
    close << serverId;
    m_bus.asyncCall(close, callTimeoutMs);
}

void FreedesktopNotificationsManager::onActionInvoked(uint serverId, const QString &actionKey)
{
    const auto it = m_byServerId.constFind(serverId);
    // Ids that show() did not file, or that were dropped since, are ignored.
    if (it == m_byServerId.cend())
        return;
    // A copy: the callbacks may close the notification, which drops it from the map.
    const Shown shown = *it; // NOLINT(performance-unnecessary-copy-initialization)
    if (actionKey == defaultKey) {
        if (m_showWindow)
            m_showWindow();
        guarded(this, shown.payload.notificationBodyTapCallback, "notificationBodyTapCallback");
        return;
    }
    // "accept" gives 0 and "decline" gives 1, the index the listeners receive; an unknown key
    // gives -1 and is ignored.
    const int index = actionKey == acceptKey ? 0 : actionKey == declineKey ? 1 : -1;
    if (index < 0)
        return;
    log.d(this, QStringLiteral("onClickAction index:") + QString::number(index));
    for (const auto &listener : m_actionListeners) {
        if (listener->onAction)
            listener->onAction(shown.id, index);
    }
    const auto &callback = index == 0 ? shown.payload.acceptCallback : shown.payload.declineCallback;
    if (callback) {
        guarded(this, callback, index == 0 ? "acceptCallback" : "declineCallback");
        closeOnServer(serverId);
    }
    // The callback may have cleared the id, or a newer notification may hold it; only this
    // notification's own record is removed. Without the record, the close signal can then erase
    // the routing entry as well.
    if (shown.hasId && m_recorded.value(shown.id) == serverId)
        m_recorded.remove(shown.id);
}

void FreedesktopNotificationsManager::onNotificationClosed(uint serverId, uint)
{
    // Only the action routing forgets it; a recorded incoming-call notification stays
    // recorded until a button or clearByStringId removes it.
    const auto it = m_byServerId.constFind(serverId);
    // For example, a recorded call shown as 7 keeps both entries when it closes, while an ordinary
    // notification is erased here.
    if (it != m_byServerId.cend() && !(it->hasId && m_recorded.value(it->id) == serverId))
        m_byServerId.erase(it);
}

// Looks in the three places a notification can be: the waiting queue, a Notify call under way, and
// the recorded incoming calls. Other notifications already on the screen are not closed by id.
QCoro::Task<> FreedesktopNotificationsManager::clearByStringId(QString id)
{
    log.d(this, QStringLiteral("clearByStringId id:") + id);
    // A notice that has not reached the screen yet never does.
    const auto waiting = std::erase_if(m_waiting, [&id](const Waiting &w) { return w.hasId && w.id == id; });
    const auto sending = m_sending.find(id);
    // show() reads this mark when the reply arrives and closes the notification instead of filing
    // it.
    if (sending != m_sending.end())
        *sending = true;
    const auto it = m_recorded.constFind(id);
    if (it == m_recorded.cend()) {
        if (waiting == 0 && sending == m_sending.end())
            log.d(this, QStringLiteral("clearByStringId: notification not found for id:") + id);
        co_return;
    }
    // Copied out before the co_await, since the iterator may not survive changes to the map.
    const uint serverId = *it;
    QDBusMessage close
        = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
    close << serverId;
    const QDBusMessage reply = co_await m_bus.asyncCall(close, callTimeoutMs);
    // On failure the record stays, so a later call with the same id can try again.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        log.e(this, QStringLiteral("clearByStringId: failed to close notification"),
            LogError(reply.errorMessage(), currentStackTrace()));
        co_return;
    }
    m_recorded.remove(id);
    m_byServerId.remove(serverId);
}

} // namespace qv
