#pragma once

#include <QString>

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

/// Gives the loopback interface of the private network one more IPv4 address (an address of
/// the internet that a program probes, with a server of the test behind it there).
bool addLoopbackAddress(const QString &ipv4, QString *error);

} // namespace qv::test
