// A Secret Service that answers only after the store has stopped waiting: the store keeps its
// key in the file, and the keyring's late answers reach no deleted request.

#include "data_providers/store_data_providers/local_storages/key_protector.h"
#include "support/dbus_session.h"
#include "support/local_service_fixture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qv;

namespace {

/// Owns the Secret Service's name and answers every call with an error, late.
class LateSecretService : public QDBusVirtualObject
{
public:
    explicit LateSecretService(std::chrono::milliseconds delay)
        : m_delay(delay)
    { }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        ++received;
        QTimer::singleShot(m_delay, this, [this, message, connection]() mutable {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                QStringLiteral("the keyring is locked")));
            ++answered;
        });
        return true;
    }

    int received = 0;
    int answered = 0;

private:
    std::chrono::milliseconds m_delay;
};

} // namespace

class TestSlowKeyring : public QObject
{
    Q_OBJECT

public:
    explicit TestSlowKeyring(LateSecretService *service)
        : m_service(service)
    { }

private Q_SLOTS:
    void lateAnswersAfterTheTimeOut()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        DesktopKeyProtector protector(dir.filePath(QStringLiteral("key")),
            QStringLiteral("Quorvanta Telvano test"), std::chrono::milliseconds(300));
        const QByteArray key(32, 'k');
        const QByteArray reference = test::runTask(protector.protect(key));
        QCOMPARE(reference.at(4), DesktopKeyProtector::kindKeyFile);
        // The request given up goes on (on a loaded machine it may reach the keyring only now);
        // the keyring answers it late, and that answer must be taken safely.
        QTRY_VERIFY_WITH_TIMEOUT(m_service->received > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_service->answered > 0 && m_service->answered == m_service->received, 10000);
        QTest::qWait(500);
        QCOMPARE(test::runTask(protector.unprotect(reference)), key);
    }

private:
    LateSecretService *m_service;
};

int main(int argc, char *argv[])
{
    qunsetenv("DISPLAY");
    qv::test::DBusSession bus;
    QString error;
    if (!bus.start(&error)) {
        qCritical("cannot start a session bus: %s", qPrintable(error));
        return 1;
    }
    // Everything that talks D-Bus in this process must see the private bus from the start.
    bus.exportAddress();
    QCoreApplication app(argc, argv);
    LateSecretService service(std::chrono::milliseconds(1200));
    QDBusConnection connection = bus.connect(QStringLiteral("late-secrets"));
    if (!connection.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath)
        || !connection.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        qCritical("cannot stand in for the Secret Service");
        return 1;
    }
    TestSlowKeyring test(&service);
    const int failures = QTest::qExec(&test, argc, argv);
    bus.stop();
    return failures;
}

#include "tst_storage_slow_keyring.moc"
