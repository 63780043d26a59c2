#include "data_providers/store_data_providers/local_storages/secret_service_items.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QLibrary>
#include <QMap>

namespace qv {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");

// The session bus that libsecret (and so QtKeychain) talks to: the one the environment
// names, on a connection of its own. The shared connection may have been made before the
// process knew its bus (during static initialisation), and then stays broken or, with an X11
// display, reaches a bus started for it alone.
QDBusConnection sessionBus()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("qv-secret-service"));
}

// libsecret, through which QtKeychain reaches the keyring, keeps one session with the Secret
// Service for the life of the process. A Secret Service that started anew knows no such
// session and refuses every request made in it, so the cached one is dropped and the next
// request opens a fresh one.
void dropLibsecretSession()
{
    using Disconnect = void (*)();
    static const auto disconnect = reinterpret_cast<Disconnect>(
        QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (disconnect)
        disconnect();
}

bool hasPaths(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>()) {
        QList<QDBusObjectPath> paths;
        value.value<QDBusArgument>() >> paths;
        return !paths.isEmpty();
    }
    return !value.value<QList<QDBusObjectPath>>().isEmpty();
}

} // namespace

SecretServiceItems::SecretServiceItems(QObject *parent)
    : QObject(parent)
{ }

QCoro::Task<SecretServiceItems::State> SecretServiceItems::find(
    QString service, QString key, std::chrono::milliseconds timeout)
{
    QDBusConnection bus = sessionBus();
    // Without a bus of its own to ask on, nothing can be told about the item.
    if (!bus.isConnected())
        co_return State::noAnswer;
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName, servicePath, serviceInterface, QStringLiteral("SearchItems"));
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    Q_UNUSED(registered);
    // QtKeychain keeps an item under the attributes "user" (the key) and "server" (the service).
    QMap<QString, QString> attributes { { QStringLiteral("user"), key },
        { QStringLiteral("server"), service } };
    call << QVariant::fromValue(attributes);
    call.setAutoStartService(false);
    const QDBusMessage reply = co_await bus.asyncCall(call, int(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QString error = reply.errorName();
        if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            co_return State::notRunning;
        co_return State::noAnswer;
    }
    const QList<QVariant> out = reply.arguments();
    if (out.size() != 2)
        co_return State::noAnswer;
    if (hasPaths(out.at(0)))
        co_return State::unlocked;
    if (hasPaths(out.at(1)))
        co_return State::locked;
    co_return State::absent;
}

void SecretServiceItems::watch()
{
    if (m_watcher)
        return;
    QDBusConnection bus = sessionBus();
    m_watcher = new QDBusServiceWatcher(serviceName, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        dropLibsecretSession();
        Q_EMIT changed();
    });
    for (const char *signal : { "CollectionChanged", "CollectionCreated" }) {
        bus.connect(QString(), servicePath, serviceInterface, QString::fromLatin1(signal), this,
            SLOT(onCollectionChanged(QDBusObjectPath)));
    }
}

void SecretServiceItems::onCollectionChanged(const QDBusObjectPath &)
{
    Q_EMIT changed();
}

} // namespace qv
