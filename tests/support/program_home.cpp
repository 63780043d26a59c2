/*
 * Prepares the surroundings in which the application runs as a child process. start() brings up
 * the bus, the keyring and the sound server once, trust() gathers certificates into one file, and
 * each freshHome() makes new folders and returns the environment for one run, carrying the
 * addresses and the file's path. signInDemoAgent() is static and finds the store through this
 * process's XDG_DATA_HOME, so it has to follow the freshHome() whose home it fills.
 */
#include "support/program_home.h"

#include "bloc/provider/app_context.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/key_protector.h"
#include "repositories/authentication_repository.h"
#include "repositories/repository_assembly.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QDir>
#include <QFile>

#include <exception>
#include <memory>
#include <utility>

namespace qv::test {

bool ProgramHome::start(QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return false;
    }
    if (!m_bus.start(error))
        return false;
    m_bus.exportAddress();
    if (!m_keyring.start(m_bus, error))
        return false;
    // The sound server's start() points this process's HOME and XDG_RUNTIME_DIR at its own
    // folders; freshHome() sets both again for each run.
    if (!m_pulse.start()) {
        *error = m_pulse.error();
        return false;
    }
    return true;
}

bool ProgramHome::trust(const QStringList &certificateFiles, QString *error)
{
    m_authorities = path(QStringLiteral("authorities.pem"));
    // Opening for writing empties the file, so a second call replaces the earlier certificates
    // instead of adding to them.
    QFile authorities(m_authorities);
    if (!authorities.open(QIODevice::WriteOnly)) {
        *error = m_authorities + QStringLiteral(": ") + authorities.errorString();
        return false;
    }
    for (const QString &file : certificateFiles) {
        QFile pem(file);
        if (!pem.open(QIODevice::ReadOnly)) {
            *error = file + QStringLiteral(": ") + pem.errorString();
            return false;
        }
        authorities.write(pem.readAll());
        // A PEM file may lack a final newline; without this one, its END line and the next file's
        // BEGIN line would run together.
        authorities.write("\n");
    }
    return true;
}

QProcessEnvironment ProgramHome::freshHome(const Run &run)
{
    // The counter goes up here and is reused on the next line, so the order matters: the first
    // call makes home-1 and run-1, and runs() then answers 1.
    const QString home = path(QStringLiteral("home-%1").arg(++m_runs));
    const QString runtime = path(QStringLiteral("run-%1").arg(m_runs));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    // The XDG rules want the runtime folder open to its owner alone (mode 0700).
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QList<std::pair<QString, QString>> places {
        { QStringLiteral("HOME"), home },
        { QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config") },
        { QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share") },
        { QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache") },
        { QStringLiteral("XDG_RUNTIME_DIR"), runtime },
    };
    // `environment` is a copy taken above, so each folder is set twice: in the copy for the
    // program, and in this process for signInDemoAgent().
    for (const auto &[name, value] : places) {
        environment.insert(name, value);
        qputenv(name.toUtf8().constData(), value.toUtf8());
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    environment.insert(QStringLiteral("PULSE_SERVER"), m_pulse.serverAddress());
    // This holds a path only once trust() has run, so trust() comes before freshHome().
    environment.insert(QStringLiteral("QV_EXTRA_CA_CERTS"), m_authorities);
    if (run.mediaLoopback)
        environment.insert(QStringLiteral("QV_MEDIA_LOOPBACK"), QStringLiteral("1"));
    if (run.onScreen) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("qv.app.debug=true\nqv.bloc.debug=true\nqv.main.debug=true"));
    environment.remove(QStringLiteral("QV_TESTING"));
    return environment;
}

QProcessEnvironment ProgramHome::freshHome()
{
    return freshHome(Run {});
}

bool ProgramHome::signInDemoAgent(QString *error)
{
    // The program's application-data folder: its organisation's and its own name.
    const QString folder
        = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quorvanta/Quorvanta Telvano");
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make ") + folder;
        return false;
    }
    try {
        // The store and its key file share the folder that the program itself opens.
        auto storage = std::make_shared<EncryptedLocalStorage>(folder,
            std::make_shared<DesktopKeyProtector>(
                EncryptedLocalStorage::keyFilePath(folder), QStringLiteral("Quorvanta Telvano")));
        runTask(storage->init());
        AppContext context(storage, getRepositoryProviders(storage));
        auto *repository = context.repository<AuthenticationRepository>();
        if (!repository) {
            *error = QStringLiteral("the application has no authentication repository");
            return false;
        }
        // The qualifier is needed: inside this member the plain name would find
        // ProgramHome::signInDemoAgent(), which hides the function of the namespace.
        test::signInDemoAgent(*repository);
    } catch (const std::exception &failure) {
        *error = QStringLiteral("the sign-in failed: ") + QString::fromUtf8(failure.what());
        return false;
    }
    return true;
}

} // namespace qv::test
