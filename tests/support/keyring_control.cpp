/*
 * Controls a desktop keyring over D-Bus for tests: it locks and unlocks the login collection and
 * can play the prompter that the keyring calls to ask for a password. The lock and unlock
 * functions each open a connection of their own and block until the reply. The prompter stays
 * registered from start() to stop(), counts the requests that handleMessage() receives and answers
 * them with an error, either at once or when refuseWaiting() empties the waiting list.
 */
#include "support/keyring_control.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>

namespace qv::test {

namespace {

const QString secrets = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString loginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

/// A Secret Service secret: (session, parameters, value, content type).
struct Secret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &out, const Secret &secret)
{
    // The structure makes the four values a single D-Bus argument of type (oayays); without it
    // they would go out as four separate arguments. The reading operator has to keep the same
    // order.
    out.beginStructure();
    out << secret.session << secret.parameters << secret.value << secret.contentType;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, Secret &secret)
{
    in.beginStructure();
    in >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    in.endStructure();
    return in;
}

/// A connection of its own to the bus, dropped when it goes.
class OwnConnection
{
public:
    // Qt finds connections by name and would return an existing one for a name already in use; the
    // random part gives each object its own.
    explicit OwnConnection(const QString &address)
        : m_name(QStringLiteral("qv-keyring-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
        , m_connection(QDBusConnection::connectToBus(address, m_name))
    { }
    ~OwnConnection() { QDBusConnection::disconnectFromBus(m_name); }

    // Blocks for at most 10 seconds. A timeout comes back as an error message, which callers
    // notice because its type is not ReplyMessage.
    QDBusMessage call(const QDBusMessage &message) { return m_connection.call(message, QDBus::Block, 10000); }

private:
    // Must stay declared before m_connection: members are initialised in this order, and
    // connectToBus() already reads the name.
    QString m_name;
    QDBusConnection m_connection;
};

} // namespace

} // namespace qv::test

// The macro specialises a Qt template, which has to happen outside qv::test and before Secret is
// first put into a QVariant below.
Q_DECLARE_METATYPE(qv::test::Secret)

namespace qv::test {

bool lockKeyring(const QString &busAddress, QString *error)
{
    QDBusMessage lock = QDBusMessage::createMethodCall(
        secrets, secretsPath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    lock << QVariant::fromValue(QList<QDBusObjectPath> { QDBusObjectPath(loginCollection) });
    // The temporary connection lives until the end of this statement, so it is dropped only after
    // the reply has arrived.
    const QDBusMessage reply = OwnConnection(busAddress).call(lock);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return fail(error, reply.errorMessage());
    return true;
}

bool unlockKeyring(const QString &busAddress, const QByteArray &password, QString *error)
{
    // Qt cannot marshal Secret before its operators are registered; doing it again on later calls
    // does no harm.
    qDBusRegisterMetaType<Secret>();
    // Both calls share this connection because a Secret Service session belongs to the client that
    // opened it and ends when that client disconnects.
    OwnConnection connection(busAddress);
    QDBusMessage open = QDBusMessage::createMethodCall(secrets, secretsPath,
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"));
    // The second argument is declared as a variant in the interface, hence the QDBusVariant around
    // the string.
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage session = connection.call(open);
    // The reply holds the algorithm's output and then the session path; checking for two arguments
    // makes at(1) below valid.
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() != 2)
        return fail(error, QStringLiteral("OpenSession: ") + session.errorMessage());
    const auto sessionPath = session.arguments().at(1).value<QDBusObjectPath>();
    QDBusMessage unlock = QDBusMessage::createMethodCall(secrets, secretsPath,
        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
        QStringLiteral("UnlockWithMasterPassword"));
    unlock << QVariant::fromValue(QDBusObjectPath(loginCollection))
           << QVariant::fromValue(
                  Secret { sessionPath, QByteArray(), password, QStringLiteral("text/plain") });
    const QDBusMessage reply = connection.call(unlock);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return fail(error, QStringLiteral("UnlockWithMasterPassword: ") + reply.errorMessage());
    return true;
}

FakeKeyringPrompter::FakeKeyringPrompter(Mode mode)
    : m_mode(mode)
{ }

FakeKeyringPrompter::~FakeKeyringPrompter()
{
    stop();
}

bool FakeKeyringPrompter::start(const DBusSession &bus, QString *error)
{
    m_connectionName
        = QStringLiteral("qv-fake-prompter-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection connection = bus.connect(m_connectionName);
    // The object is registered before the name, so a caller that sees the name also finds the
    // object. If either step fails, m_connectionName stays set and stop() still drops the
    // connection.
    if (!connection.registerVirtualObject(
            QStringLiteral("/org/gnome/keyring/Prompter"), this, QDBusConnection::SubPath)
        || !connection.registerService(QStringLiteral("org.gnome.keyring.SystemPrompter")))
        return fail(
            error, QStringLiteral("cannot take the prompter's name: ") + connection.lastError().message());
    return true;
}

void FakeKeyringPrompter::stop()
{
    if (m_connectionName.isEmpty())
        return;
    // Waiting callers are answered while the connection is still open and registered under its
    // name.
    refuseWaiting();
    QDBusConnection connection(m_connectionName);
    connection.unregisterService(QStringLiteral("org.gnome.keyring.SystemPrompter"));
    connection.unregisterObject(
        QStringLiteral("/org/gnome/keyring/Prompter"), QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(m_connectionName);
    // An empty name marks the prompter as stopped, so the destructor's call after an explicit
    // stop() returns at once.
    m_connectionName.clear();
}

void FakeKeyringPrompter::refuseWaiting()
{
    if (m_connectionName.isEmpty())
        return;
    QDBusConnection connection(m_connectionName);
    // The list is emptied as it is taken, so no request is answered twice.
    for (const QDBusMessage &waiting : std::exchange(m_waiting, {})) {
        connection.send(waiting.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
            QStringLiteral("the user cancelled the prompt")));
    }
}

bool FakeKeyringPrompter::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Other calls get an empty reply and are not counted as prompts.
    if (message.member() != QLatin1String("BeginPrompting")) {
        connection.send(message.createReply());
        return true;
    }
    ++m_prompts;
    // Keeps Qt from replying by itself when this handler returns, so the answer can be sent later
    // from the stored message.
    message.setDelayedReply(true);
    // The mode is read for each request: setMode() affects later prompts, while those already
    // waiting stay until refuseWaiting().
    if (m_mode == Mode::waits)
        m_waiting << message;
    else
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
            QStringLiteral("the user cancelled the prompt")));
    return true;
}

} // namespace qv::test
