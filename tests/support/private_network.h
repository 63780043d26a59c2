#pragma once

#include <QGuiApplication>
#include <QString>
#include <QTcpServer>
#include <QTest>

namespace qv::test {

/**
 * @brief Moves this process into a network namespace of its own with only a loopback
 * interface, up: every server it starts and every program it runs afterwards shares that
 * 127.0.0.1, and no other program on the machine sees it.
 *
 * For a test of the application program itself, whose service and registrar addresses are
 * built in ("127.0.0.1:47443", port 5071): in a network of its own those ports are free,
 * whoever else runs tests on the machine. The X server and D-Bus are reached through their
 * socket files, which the namespace does not hide.
 *
 * Call it first thing in main(), before any thread is started (a process that is not root
 * needs a user namespace too, which a threaded process cannot enter). False, with the
 * reason in `error`, when the system allows neither.
 */
bool enterPrivateNetwork(QString *error);

/// Enters the private network for the whole test program (enterPrivateNetwork()); why it
/// could not is kept for privateNetworkError().
void enterPrivateNetworkFirst();
/// Why the test program is not in a network of its own; empty when it is. A test that needs
/// it skips when this is not empty.
QString privateNetworkError();

/// Gives the loopback interface of the private network one more IPv4 address (an address of
/// the internet that a program probes, with a server of the test behind it there).
bool addLoopbackAddress(const QString &ipv4, QString *error);

/**
 * @brief The internet as the program finds it from the private network: it sees the internet
 * when a public DNS server's port answers, so a server stands at the first address it probes
 * (1.1.1.1, port 53) and closes every probe.
 */
class InternetStandIn
{
public:
    /// False, with the reason in `error`, when the address or the port cannot be had.
    bool start(QString *error);

private:
    QTcpServer m_server;
};

} // namespace qv::test

/**
 * The main() of a test program of the application program itself, for `TestObject`: the
 * private network is entered first thing (enterPrivateNetworkFirst()), so the servers the
 * test starts and the program it runs share it; then the test functions run under a
 * QGuiApplication. The tests skip where privateNetworkError() says the network is missing.
 */
#define QV_PRIVATE_NETWORK_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        qv::test::enterPrivateNetworkFirst();                                                                \
        QGuiApplication app(argc, argv);                                                                     \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
