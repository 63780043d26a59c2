#pragma once

#include "support/dbus_session.h"
#include "support/pulse_server.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qv::test {

/**
 * @brief What the application program, run as a process of its own, stands on besides its
 * service: a private session bus with an unlocked keyring (where it keeps its store's key),
 * a sound server with null devices, the certificates it is to trust, and for every run a
 * home of its own.
 *
 *   ProgramHome home;
 *   QVERIFY2(home.start(&error), qPrintable(error));           // initTestCase
 *   QVERIFY2(home.trust({ service.certificateFile() }, &error), qPrintable(error));
 *   const QProcessEnvironment environment = home.freshHome();  // each run
 *   QVERIFY2(ProgramHome::signInDemoAgent(&error), qPrintable(error)); // to start signed in
 *
 * freshHome() points this process's HOME and XDG folders at the new home too, so what the
 * test writes there beforehand (signInDemoAgent()) is what the program opens.
 */
class ProgramHome
{
public:
    /// How the program is to show itself and hear.
    struct Run
    {
        /// On the test's X server (xcb); otherwise offscreen, with no display to reach.
        bool onScreen = false;
        /// Calls' media loop back inside the program instead of reaching the sound devices.
        bool mediaLoopback = false;
    };

    /// Starts the bus (exported to this process), the keyring on it and the sound server, in
    /// that order; false, with the reason in `error`, at the first that fails.
    bool start(QString *error);
    /// The program trusts the certificates in these PEM files (on top of the system's).
    bool trust(const QStringList &certificateFiles, QString *error);

    /// The environment of the next run of the program, in a new home; the program's own
    /// log areas (qv.app, qv.bloc, qv.main) are turned on.
    QProcessEnvironment freshHome(const Run &run);
    /// The same, offscreen.
    QProcessEnvironment freshHome();
    /// How many homes were made so far (the number of the current one).
    int runs() const { return m_runs; }

    /**
     * Signs the local service's demo agent in into the store the program opens in the
     * current home (its application-data folder, its key in the keyring), through the
     * application's own repositories. False, with the reason in `error`, when it could not.
     */
    static bool signInDemoAgent(QString *error);

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    DBusSession m_bus;
    KeyringDaemon m_keyring;
    PulseServer m_pulse;
    QString m_authorities;
    int m_runs = 0;
};

} // namespace qv::test
