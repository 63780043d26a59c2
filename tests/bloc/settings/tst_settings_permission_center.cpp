// The permission centre on a Linux desktop against real peers: a private PulseAudio server
// (the microphone is its default input), a private session bus with a notification server,
// and temporary XDG folders for the autostart entry and the links' default handler.

#include "app/app_lifecycle.h"
#include "bloc/settings/permission_center/desktop_integration.h"
#include "bloc/settings/permission_center/permission_center_settings_bloc.h"
#include "bootstrap/qev_app.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace qv;
using namespace qv::test;

namespace {

// Owner given to the planted target in the linkToAnotherUser case. Changing a file's owner needs
// root, so that case is skipped for any other user.
constexpr uid_t nobody = 65534;

/// Which of the desktop's shared files a case plants.
enum class SharedFile { mimeApps, desktopEntry, autostartEntry };

/// How the planted file stands.
enum class Planted {
    // Filled with about 1.5 MiB of other programs' lines, so a read or write cut short shows up as
    // missing lines.
    largeFile,
    otherEncodings,
    linkIntoDotfiles,
    missingFolder,
    // The folder loses its write permission after the file is planted, so no temporary file can be
    // created beside it.
    readOnlyFolder,
    linkToAnotherUser,
    unreadableFile
};

/**
 * While it lives, root (the test's usual user here) is held to the files' permissions as any
 * user is (the effective capabilities that override them are dropped for this thread), so a
 * read-only folder is read-only for the program. Nothing changes for another user.
 */
class HeldToPermissions
{
public:
    // Each early return leaves m_dropped false, which tells the destructor that there is nothing
    // to put back. Only the effective set is changed; the permitted set keeps the capabilities,
    // and that is what lets the destructor raise them again.
    HeldToPermissions()
    {
        if (::geteuid() != 0)
            return;
        // The pid of 0 means the calling thread. Version 3 of the interface passes 64 capability
        // bits as two 32-bit structures, hence the arrays of two here and in m_saved.
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        if (::syscall(SYS_capget, &header, m_saved) != 0)
            return;
        __user_cap_data_struct held[2];
        std::memcpy(held, m_saved, sizeof held);
        // The index picks the 32-bit word and the remainder the bit in it. CAP_DAC_OVERRIDE is 1,
        // so word 0 loses bit 1 (mask 0x2); the other two are 2 and 3 and lose masks 0x4 and 0x8
        // in the same word.
        for (const int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            held[cap / 32].effective &= ~(1u << (cap % 32));
        m_dropped = ::syscall(SYS_capset, &header, held) == 0;
    }
    // Must run on the thread that built the object, since capabilities belong to a thread. A local
    // object in a block, as in sharedDesktopFiles, keeps to that.
    ~HeldToPermissions()
    {
        if (!m_dropped)
            return;
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        ::syscall(SYS_capset, &header, m_saved);
    }
    // A copy would restore the saved set a second time, perhaps while another object still relies
    // on the drop.
    HeldToPermissions(const HeldToPermissions &) = delete;
    HeldToPermissions &operator=(const HeldToPermissions &) = delete;

private:
    // The thread's sets as they were before the drop. They are meaningful only while m_dropped is
    // true.
    __user_cap_data_struct m_saved[2] {};
    bool m_dropped = false;
};

/// The group and the keys of a shared file that the program writes.
struct OurKeys
{
    QByteArray group;
    QList<QByteArray> keys;
};

// Tells othersLines which lines the program may change. For mimeapps.list the keys follow
// ownSchemes(), so a scheme qvtel gives x-scheme-handler/qvtel; the desktop entry and the
// autostart entry share one fixed list.
OurKeys ourKeys(SharedFile file)
{
    if (file == SharedFile::mimeApps) {
        QList<QByteArray> keys;
        for (const QString &scheme : DesktopIntegration::ownSchemes())
            keys << "x-scheme-handler/" + scheme.toUtf8();
        return { "Default Applications", keys };
    }
    // A key that is missing here, such as Comment, counts as somebody else's, and the test then
    // demands that its line survives byte for byte.
    return { "Desktop Entry",
        { "Type", "Version", "Name", "GenericName", "Icon", "Terminal", "StartupWMClass", "Categories",
            "Exec", "MimeType", "X-GNOME-Autostart-enabled", "Hidden" } };
}

/// `bytes` without the lines of our own keys: what the program must leave as it was.
QByteArray othersLines(const QByteArray &bytes, SharedFile file)
{
    const OurKeys ours = ourKeys(file);
    QByteArray out;
    QByteArray group;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        // The line keeps its own line end, and a last line without one runs to the end of the
        // bytes. For "a\nb" the pieces are "a\n" and "b", so the pieces that are kept join up to
        // exactly the original bytes.
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray line = bytes.mid(start, end - start);
        start = end;
        // Trimming serves the comparison only: it takes off CR and LF so that both kinds of line
        // end are recognised. What goes to the output is the untouched line.
        QByteArray bare = line.trimmed();
        // A byte-order mark stands before the first line's text. Left in place, it would hide a
        // group header on that line, and our keys below it would be taken for other programs'
        // lines.
        if (bare.startsWith("\xEF\xBB\xBF"))
            bare = bare.mid(3);
        if (bare.startsWith('[')) {
            // For "[Desktop Entry]" the closing bracket is at index 14, so 13 characters are taken
            // from index 1. The header line itself is kept in the output.
            group = bare.mid(1, bare.indexOf(']') - 1);
        } else if (group == ours.group && bare.contains('=')
            && ours.keys.contains(bare.left(bare.indexOf('=')).trimmed())) {
            // Dropped only when both the group and the whole key match. An Exec line under
            // [Desktop Action other] stays, and so does a localised key such as Comment[fr].
            continue;
        }
        out += line;
    }
    return out;
}

/// A file of other programs' lines of about `size` bytes, in its group, one of our own
/// keys among them, with Latin-1 bytes and CR LF line ends when `otherEncodings`.
QByteArray othersFile(SharedFile file, qsizetype size, bool otherEncodings)
{
    // Used for every line of the file, so an edit that adds a bare LF to a CR LF file leaves a
    // visible mixture.
    const QByteArray end = otherEncodings ? "\r\n" : "\n";
    QByteArray text = otherEncodings ? "\xEF\xBB\xBF# caf\xE9 au lait" + end : "# kept by hand" + end;
    if (file == SharedFile::mimeApps) {
        text += "[Added Associations]" + end;
        // Fills the first half before our group begins, so that in a large file the lines to edit
        // lie deep inside the file and not near its start.
        for (int i = 0; text.size() < size / 2; ++i)
            text += "application/x-other-" + QByteArray::number(i) + "=other-" + QByteArray::number(i)
                + ".desktop;" + end;
        text += end + "[Default Applications]" + end + "text/html=firefox.desktop" + end;
        // One of our schemes, already held by another program: the edit must change an existing
        // line here, while schemes without a line need a new one.
        text += "x-scheme-handler/qvmsg=other.desktop;" + end;
        if (otherEncodings)
            text += "text/x-caf\xE9=caf\xE9.desktop;" + end;
        // These keys share the prefix of our own but name other schemes, so an edit that matched
        // by prefix would damage them. They take the text up to the requested size.
        for (int i = 0; text.size() < size; ++i)
            text += "x-scheme-handler/other" + QByteArray::number(i) + "=other.desktop;" + end;
        // A further group after ours means that new keys must go into the middle of the file;
        // appended at the end they would land in the wrong group. These lines come on top of
        // `size`.
        text += end + "[Removed Associations]" + end + "text/plain=gedit.desktop;" + end;
        return text;
    }
    // Name is a key the program writes itself, so othersLines drops this line; the test checks
    // separately that the user's value stays.
    text += "[Desktop Entry]" + end + "Name=A name the user gave it" + end + "Comment=The user's own words"
        + end;
    if (otherEncodings)
        text += "Comment[fr]=T\xE9l\xE9phone" + end;
    for (int i = 0; text.size() < size; ++i)
        text += "X-Other-Key-" + QByteArray::number(i) + "=value " + QByteArray::number(i) + end;
    // The same key names, Name and Exec, in a group that is not ours. An edit that ignores groups
    // would change them.
    text += end + "[Desktop Action other]" + end + "Name=Other" + end + "Exec=other %u" + end;
    return text;
}

// The paths come from the code under test and depend on the XDG variables, so this may be called
// only after initTestCase has set them.
QString pathOf(SharedFile file)
{
    switch (file) {
    case SharedFile::mimeApps:
        return DesktopIntegration::mimeAppsPath();
    case SharedFile::desktopEntry:
        return DesktopIntegration::userDesktopEntryPath();
    case SharedFile::autostartEntry:
        return DesktopIntegration::autostartPath();
    }
    return {};
}

// Reads without any conversion, since the planted files hold Latin-1 bytes and CR LF. A file that
// can't be opened gives the same empty result as an empty one.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Identifies the file behind the path, as stat follows links. A write in place keeps the number,
// and a rename over the file changes it. A missing file gives 0.
ino_t inodeOf(const QString &path)
{
    struct stat info
    { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Decodes as UTF-8, so it suits only entries the program or the test wrote in plain text; Latin-1
// bytes would not survive. Those cases use bytesOf.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates the missing parent folders first, since cleanup() removes the whole config and data
// trees between tests. An existing file is overwritten.
bool writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// Lets the enums be used as test data columns and fetched by QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(SharedFile)
Q_DECLARE_METATYPE(Planted)

class TstSettingsPermissionCenter : public QObject
{
    Q_OBJECT

public:
    // The pointer must not be null, as it is dereferenced at once, and the bus must outlive this
    // object, which keeps a reference.
    explicit TstSettingsPermissionCenter(DBusSession *bus)
        : m_bus(*bus)
    { }

private:
    DBusSession &m_bus;
    PulseServer m_pulse;
    TestNotificationServer m_notifications;
    // Built from an empty name as a placeholder; initTestCase assigns the real connection. It is
    // kept as a member because tests take the notification service off this connection and put it
    // back.
    QDBusConnection m_server { QString() };
    QTemporaryDir m_xdg;
    // Holds a space, double quotes and a dollar sign on purpose, so each entry written with it
    // also exercises the quoting of the Exec line. Nothing is started from this path.
    const QString m_executable = QStringLiteral("/opt/Quorvanta Telvano/bin/quorvanta \"telvano\" $HOME");

    QString config() const { return m_xdg.filePath(QStringLiteral("config")); }
    QString data() const { return m_xdg.filePath(QStringLiteral("data")); }

    /// Loads a fresh controller and waits for its loaded state.
    std::unique_ptr<PermissionCenterSettingsBloc> loaded()
    {
        // The wait runs the event loop for up to 10 seconds and ends at any status other than
        // loading. On a timeout the controller is still returned after a warning, so the caller's
        // own checks report the failure.
        auto bloc = std::make_unique<PermissionCenterSettingsBloc>(m_executable);
        bloc->load();
        if (!QTest::qWaitFor(
                [&] { return bloc->state().status != PermissionCenterSettingsState::Status::loading; },
                10000))
            qWarning("the permission centre did not load");
        return bloc;
    }

private Q_SLOTS:
    // Runs once before the tests; if a check in it fails, Qt Test runs none of them. The folders
    // named here need not exist yet: whoever writes a file creates them.
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
        m_server = m_bus.connect(QStringLiteral("notification-server"));
        QVERIFY(m_notifications.registerOn(m_server));
        QVERIFY(m_xdg.isValid());
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
        qputenv("XDG_DATA_HOME", data().toUtf8());
        // Nothing of the machine's own desktop entries or defaults takes part.
        qputenv("XDG_DATA_DIRS", m_xdg.filePath(QStringLiteral("system-data")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_xdg.filePath(QStringLiteral("system-config")).toUtf8());
    }

    // Qt Test calls this after each test function and each data row, so every case starts without
    // user files. The system-data folder is not removed here; the test that plants an entry there
    // deletes it itself.
    void cleanup()
    {
        QDir(config()).removeRecursively();
        QDir(data()).removeRecursively();
        QDir(m_xdg.filePath(QStringLiteral("dotfiles"))).removeRecursively();
    }

    void theRouteIsTheApplications()
    {
        const auto routes = QevApp::getRoutes();
        // Checked first because at() throws when the route is missing.
        QVERIFY(routes.count(QStringLiteral("PermissionCenterSettingsView")));
        const RouteSpec spec = routes.at(QStringLiteral("PermissionCenterSettingsView"));
        QCOMPARE(spec.viewProperties.first(), QStringLiteral("permissionCenterSettingsBloc"));
    }

    void theMicrophoneAndNotificationsOfTheSession()
    {
        // The tests share one sound server, so the default is set here and not assumed; the detail
        // text below is the name of this source.
        m_pulse.pactl({ QStringLiteral("set-default-source"), QStringLiteral("qv_mic") });
        auto bloc = loaded();
        const PermissionCenterSettingsState &state = bloc->state();
        QCOMPARE(state.status, PermissionCenterSettingsState::Status::loaded);
        QVERIFY(state.microphone());
        QCOMPARE(state.microphoneDetail(), QStringLiteral("qv_mic"));
        QVERIFY(state.notifications());
        QCOMPARE(state.notificationsDetail(), QStringLiteral("qv-test-notifications 1"));
        // cleanup() leaves the config and data folders empty, so neither an autostart entry nor a
        // default handler can be found.
        QVERIFY(!state.autostart());
        QVERIFY(!state.urlSchemesRegistered());
        // Runs the closing task to its end while the controller still exists; the unique_ptr
        // destroys it only when the test returns.
        runTask(bloc->close());
    }

    void aMonitorIsNoMicrophone()
    {
        // PulseAudio offers what a speaker plays as a source too, called its monitor. It can be
        // the default input, yet it hears no voice, so it must not count as a microphone.
        m_pulse.pactl({ QStringLiteral("set-default-source"), QStringLiteral("qv_speaker.monitor") });
        auto bloc = loaded();
        QVERIFY(!bloc->state().microphone());
        QCOMPARE(bloc->state().microphoneDetail(), QStringLiteral("No microphone is connected"));
        m_pulse.pactl({ QStringLiteral("set-default-source"), QStringLiteral("qv_mic") });
        // "Check again" reads the session anew without the loading view.
        QList<PermissionCenterSettingsState::Status> statuses;
        // Connected after loaded() has returned, so the list holds only the changes that the
        // second check causes.
        connect(bloc.get(), &BlocBase::stateChanged, this, [&] { statuses << bloc->state().status; });
        bloc->requestPermissions();
        QTRY_VERIFY(bloc->state().microphone());
        // Exactly one change, straight to loaded. A loading entry in the list would mean that the
        // view flickers on each check.
        QCOMPARE(statuses,
            QList<PermissionCenterSettingsState::Status> { PermissionCenterSettingsState::Status::loaded });
        runTask(bloc->close());
    }

    void aSilentSoundServerIsReportedAfterItsBound()
    {
        // Frozen before the load, so that the query gets no answer at all. The controller has to
        // give up by itself within the 10 seconds that loaded() waits.
        m_pulse.freeze();
        auto bloc = loaded();
        // Thawed before the first check, because a failing check returns from the function at once
        // and would leave the shared server frozen for the later tests.
        m_pulse.thaw();
        QCOMPARE(bloc->state().status, PermissionCenterSettingsState::Status::loaded);
        QVERIFY(!bloc->state().microphone());
        QCOMPARE(bloc->state().microphoneDetail(), QStringLiteral("The sound server does not answer"));
        runTask(bloc->close());
    }

    void withoutANotificationService()
    {
        m_notifications.unregisterFrom(m_server);
        auto bloc = loaded();
        QVERIFY(!bloc->state().notifications());
        QCOMPARE(bloc->state().notificationsDetail(),
            QStringLiteral("No notification service is running on this desktop"));
        // The notification server is shared by the tests, so the service is put back on the same
        // connection.
        QVERIFY(m_notifications.registerOn(m_server));
        runTask(bloc->close());
    }

    void comingBackToTheForegroundReloads()
    {
        auto bloc = loaded();
        QList<PermissionCenterSettingsState::Status> statuses;
        connect(bloc.get(), &BlocBase::stateChanged, this, [&] { statuses << bloc->state().status; });
        // Goes inactive first, so that the resumed state is a real change and not a repeat of the
        // current one.
        appLifecycle.didChangeAppLifecycleState(AppLifecycleState::inactive);
        appLifecycle.didChangeAppLifecycleState(AppLifecycleState::resumed);
        // Unlike requestPermissions(), a return to the foreground passes through loading. The
        // comparison is repeated until both changes have arrived, in this order.
        QTRY_COMPARE(statuses,
            (QList<PermissionCenterSettingsState::Status> { PermissionCenterSettingsState::Status::loading,
                PermissionCenterSettingsState::Status::loaded }));
        runTask(bloc->close());
    }

    void autostartWritesAndRemovesItsEntry()
    {
        auto bloc = loaded();
        const QString path = config() + QStringLiteral("/autostart/quorvanta-telvano.desktop");
        QCOMPARE(DesktopIntegration::autostartPath(), path);
        bloc->setAutostart(true);
        QTRY_VERIFY(bloc->state().autostart());
        const QString entry = readAll(path);
        QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
        // Two layers of escaping show here. Quoting puts a backslash before each double quote and
        // dollar sign, and the escaping of string values then doubles that backslash, so $HOME
        // stands in the file with two backslashes before it. The line ends at the closing quote:
        // autostart passes no argument.
        QVERIFY2(entry.contains(QStringLiteral(
                     "\nExec=\"/opt/Quorvanta Telvano/bin/quorvanta \\\\\"telvano\\\\\" \\\\$HOME\"\n")),
            qPrintable(entry));
        bloc->setAutostart(false);
        QTRY_VERIFY(!bloc->state().autostart());
        // An entry that is a plain file is deleted when switched off; one reached through a link
        // is kept and marked hidden, as switchingOffThroughALinkHidesTheEntry shows.
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(bloc->state().actionError.isEmpty());
        runTask(bloc->close());
    }

    // The desktop's files are shared with the user and other programs: registering the links
    // and switching autostart on change only our own keys and keep every other byte, write
    // through a link to its target (a temporary file beside it, renamed over it), and leave
    // a file they cannot read whole or write alone, saying so.
    void sharedDesktopFiles_data()
    {
        QTest::addColumn<SharedFile>("file");
        QTest::addColumn<Planted>("planted");
        QTest::addColumn<bool>("written");
        const std::pair<SharedFile, const char *> files[]
            = { { SharedFile::mimeApps, "mimeapps.list" }, { SharedFile::desktopEntry, "desktop entry" },
                  { SharedFile::autostartEntry, "autostart entry" } };
        // Each of the three files goes through the same seven cases, which makes 21 rows. The
        // helper fills the file column, and each case adds how the file is planted and whether the
        // write must succeed.
        for (const auto &[file, name] : files) {
            auto row = [&](const char *what) -> QTestData & {
                return QTest::addRow("%s: %s", name, what) << file;
            };
            row("large file") << Planted::largeFile << true;
            row("Latin-1, CR LF, byte-order mark") << Planted::otherEncodings << true;
            row("link into a dotfiles folder") << Planted::linkIntoDotfiles << true;
            row("missing folder") << Planted::missingFolder << true;
            row("read-only folder") << Planted::readOnlyFolder << false;
            row("link to another user's file") << Planted::linkToAnotherUser << false;
            row("unreadable file") << Planted::unreadableFile << false;
        }
    }

    void sharedDesktopFiles()
    {
        QFETCH(SharedFile, file);
        QFETCH(Planted, planted);
        QFETCH(bool, written);
        if (planted == Planted::linkToAnotherUser && ::geteuid() != 0)
            QSKIP("needs root to plant a file of another user");
        const QString path = pathOf(file);
        const QString folder = QFileInfo(path).absolutePath();
        // Where the bytes live: the link's target, or the file itself.
        QString target = path;
        QByteArray before;
        switch (planted) {
        case Planted::largeFile:
            // 1536 * 1024 asks for 1,572,864 bytes; for mimeapps.list about half of them come
            // before the group that is edited.
            before = othersFile(file, qsizetype(1536) * 1024, false);
            QVERIFY(writeAll(path, before));
            break;
        case Planted::otherEncodings:
        case Planted::readOnlyFolder:
        case Planted::unreadableFile:
            // The read-only and unreadable cases share this content; their permissions are taken
            // away further down, once the file has been written.
            before = othersFile(file, 2000, true);
            QVERIFY(writeAll(path, before));
            break;
        case Planted::linkIntoDotfiles:
        case Planted::linkToAnotherUser:
            target = m_xdg.filePath(QStringLiteral("dotfiles/") + QFileInfo(path).fileName());
            before = othersFile(file, 2000, true);
            QVERIFY(writeAll(target, before));
            QVERIFY(QDir().mkpath(folder));
            // A relative link, as dotfiles managers make them.
            QVERIFY(QFile::link(QDir(folder).relativeFilePath(target), path));
            QVERIFY(QFileInfo(path).isSymLink());
            if (planted == Planted::linkToAnotherUser)
                QVERIFY(::chown(QFile::encodeName(target).constData(), nobody, nobody) == 0);
            break;
        case Planted::missingFolder:
            // cleanup() has removed the tree, so the program must create the folder itself.
            // `before` stays empty, which switches off the comparisons with the old content below.
            QVERIFY(!QFileInfo::exists(folder));
            break;
        }
        // Mode 0555 still allows listing and reading, so the program can read the file but can't
        // create anything beside it.
        if (planted == Planted::readOnlyFolder)
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        if (planted == Planted::unreadableFile)
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
        // Taken from the target and not from the link, because the target is the file that gets
        // replaced. It is 0 in the missing folder case.
        const ino_t inode = inodeOf(target);
        // Hidden names are listed too, so a temporary file left under a dot name would also be
        // noticed.
        const QStringList besideBefore
            = QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden);

        // Loads before the capabilities are dropped, so only the action itself meets the
        // restricted permissions when root runs the test. The spy is created afterwards and sees
        // only the action's changes.
        auto bloc = loaded();
        QSignalSpy changes(bloc.get(), &BlocBase::stateChanged);
        {
            // The wait stays inside this block, so that work the event loop carries out on this
            // thread is also held to the permissions. Ending the block gives root its rights back
            // for the checks.
            HeldToPermissions held;
            if (file == SharedFile::autostartEntry)
                bloc->setAutostart(true);
            else
                bloc->registerUrlSchemes();
            QVERIFY(changes.wait(10000));
        }
        const QString error = bloc->state().actionError;
        // After the close, the folder and the file get ordinary modes again; without that, a user
        // other than root could neither read the file below nor have cleanup() remove the folder.
        runTask(bloc->close());
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        ::chmod(QFile::encodeName(path).constData(), 0644);

        // symLinkTarget() gives an absolute path, so it can be compared with the target although
        // the planted link is relative.
        if (planted == Planted::linkIntoDotfiles || planted == Planted::linkToAnotherUser) {
            QVERIFY2(QFileInfo(path).isSymLink(), "the link is kept");
            QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        }
        const QByteArray after = bytesOf(target);
        // A refusal must leave the file itself alone: the same inode rules out that equal bytes
        // were written to a new file and renamed over the old one.
        if (!written) {
            QVERIFY2(!error.isEmpty(), "the agent is told");
            QCOMPARE(after, before);
            QCOMPARE(inodeOf(target), inode);
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Our own lines are taken out of both sides, so the rest must match byte for byte,
        // including the order of lines, the line ends and the byte-order mark.
        if (!before.isEmpty())
            QCOMPARE(othersLines(after, file), othersLines(before, file));
        QVERIFY(after.size() >= before.size());
        if (file == SharedFile::mimeApps) {
            // qvtel had no line in the planted file and qvmsg belonged to other.desktop, so these
            // two checks cover an added key and a changed one.
            QCOMPARE(DesktopIntegration::defaultIn(after, QStringLiteral("x-scheme-handler/qvtel")),
                DesktopIntegration::desktopFileId());
            QCOMPARE(DesktopIntegration::defaultIn(after, QStringLiteral("x-scheme-handler/qvmsg")),
                DesktopIntegration::desktopFileId());
        } else {
            // Only the start of the path is compared, as autostartWritesAndRemovesItsEntry covers
            // the quoted rest. The leading line end makes sure that Exec begins a line.
            QVERIFY2(
                after.contains("\nExec=\"/opt/Quorvanta Telvano/bin/quorvanta"), after.left(300).constData());
            // The name the user gave an entry stays.
            if (!before.isEmpty())
                QVERIFY(after.contains("\nName=A name the user gave it"));
        }
        if (!before.isEmpty()) {
            // Written whole beside the target and renamed over it: a new file, nothing left.
            QVERIFY(inodeOf(target) != inode);
            // The same names as before the write: the temporary file is gone and no backup copy
            // has appeared.
            QCOMPARE(
                QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden), besideBefore);
        }
    }

    // An autostart entry the user keeps as a link (a dotfiles folder) is switched off the way
    // the desktop's own settings do it, through the link; the link and the user's lines stay.
    void switchingOffThroughALinkHidesTheEntry()
    {
        const QString path = DesktopIntegration::autostartPath();
        const QString target = m_xdg.filePath(QStringLiteral("dotfiles/autostart.desktop"));
        // Has neither Hidden nor the GNOME key, and must therefore count as switched on. The
        // comment holds Latin-1 bytes that a detour through UTF-8 text would destroy.
        QVERIFY(writeAll(target, "[Desktop Entry]\nType=Application\nExec=qv\nComment[de]=Gr\xFC\xDF\n"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(QFile::link(target, path));
        auto bloc = loaded();
        QVERIFY(bloc->state().autostart());
        bloc->setAutostart(false);
        QTRY_VERIFY(!bloc->state().autostart());
        QVERIFY(bloc->state().actionError.isEmpty());
        QVERIFY(QFileInfo(path).isSymLink());
        // Compares the whole file: the old lines keep their bytes and order, and the two keys that
        // were missing are added at the end of the group.
        QCOMPARE(bytesOf(target),
            QByteArray("[Desktop Entry]\nType=Application\nExec=qv\nComment[de]=Gr\xFC\xDF\nHidden=true\n"
                       "X-GNOME-Autostart-enabled=false\n"));
        // Switched on again through the same link.
        bloc->setAutostart(true);
        QTRY_VERIFY(bloc->state().autostart());
        QVERIFY(QFileInfo(path).isSymLink());
        // Switching on again sets the Hidden key to false, and the user's Latin-1 comment has to
        // survive this second edit as well.
        QVERIFY(bytesOf(target).contains("\nHidden=false\n"));
        QVERIFY(bytesOf(target).contains("\nComment[de]=Gr\xFC\xDF\n"));
        runTask(bloc->close());
    }

    void aFolderThatCannotBeWrittenIsShown()
    {
        // A file where the autostart folder belongs.
        QVERIFY(writeAll(config() + QStringLiteral("/autostart"), "not a folder"));
        // Loading must not stumble over the file that blocks the folder; only the attempt to write
        // the entry reports it.
        auto bloc = loaded();
        bloc->setAutostart(true);
        QTRY_VERIFY(!bloc->state().actionError.isEmpty());
        // A failed action is told through actionError alone: the page stays loaded, and the switch
        // shows the real state, which is off.
        QCOMPARE(bloc->state().status, PermissionCenterSettingsState::Status::loaded);
        QVERIFY(!bloc->state().autostart());
        runTask(bloc->close());
    }

    void relativeXdgFoldersAreIgnored()
    {
        // The later tests depend on this variable, so it is restored before the last check, which
        // also shows that configHome() reads the environment at each call.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", "relative/config");
        // The XDG specification accepts only absolute paths. A relative or an empty value
        // therefore counts as not set, and the default below the home folder is used.
        QCOMPARE(DesktopIntegration::configHome(), QDir::homePath() + QStringLiteral("/.config"));
        qputenv("XDG_CONFIG_HOME", "");
        QCOMPARE(DesktopIntegration::configHome(), QDir::homePath() + QStringLiteral("/.config"));
        qputenv("XDG_CONFIG_HOME", saved);
        QCOMPARE(DesktopIntegration::configHome(), config());
    }

    void execLines_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        // Even a path without special characters is put in quotes, while the argument follows
        // outside them, so that the desktop still expands %u.
        QTest::newRow("plain") << "/usr/bin/qv"
                               << "\"/usr/bin/qv\" %u";
        QTest::newRow("space") << "/opt/a b/qv"
                               << "\"/opt/a b/qv\" %u";
        // A double quote becomes backslash and quote in the first layer and two backslashes and a
        // quote in the second, so the line reads a\\"b in the file.
        QTest::newRow("quote") << "/opt/a\"b"
                               << "\"/opt/a\\\\\"b\" %u";
        QTest::newRow("dollar and backtick") << "/opt/$x`y`"
                                             << "\"/opt/\\\\$x\\\\`y\\\\`\" %u";
        // One backslash in the path becomes two by quoting and four by the escaping of string
        // values.
        QTest::newRow("backslash") << "/opt/a\\b"
                                   << "\"/opt/a\\\\\\\\b\" %u";
        // A percent sign starts a field code such as %u, so a literal one is doubled; it gets no
        // backslash.
        QTest::newRow("percent") << "/opt/100%/qv"
                                 << "\"/opt/100%%/qv\" %u";
    }

    void execLines()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(DesktopIntegration::execLine(path, QStringLiteral("%u")), exec);
    }

    void aControlCharacterInThePathIsRefused()
    {
        // The line break would end the Exec line, and the rest of the path would become a key of
        // its own in the entry, so no line is produced at all.
        QVERIFY_THROWS_EXCEPTION(
            DesktopIntegrationError, DesktopIntegration::execLine(QStringLiteral("/opt/a\nExec=evil"), {}));
    }

    void mimeAppsEdits_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // A new file starts directly with the group header; the blank line in front of a new group
        // appears only when there is text before it.
        QTest::newRow("empty") << QByteArray()
                               << QByteArray("[Default Applications]\nx-scheme-handler/qvtel=qv.desktop;\n");
        // The new key goes right after the last line of its group, before the blank line that
        // separates the next group.
        QTest::newRow("other sections kept")
            << QByteArray("[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default "
                          "Applications]\ntext/html=firefox.desktop\n\n[Removed Associations]\n")
            << QByteArray(
                   "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default "
                   "Applications]\ntext/html=firefox.desktop\nx-scheme-handler/qvtel=qv.desktop;\n\n[Removed "
                   "Associations]\n");
        // Ours goes first; the handler the user had stays behind it.
        QTest::newRow("another handler")
            << QByteArray("[Default Applications]\nx-scheme-handler/qvtel=other.desktop;\n")
            << QByteArray("[Default Applications]\nx-scheme-handler/qvtel=qv.desktop;other.desktop;\n");
        // Our entry is not added a second time; the list only gains its closing semicolon.
        QTest::newRow("ours already first")
            << QByteArray("[Default Applications]\nx-scheme-handler/qvtel=qv.desktop;a.desktop\n")
            << QByteArray("[Default Applications]\nx-scheme-handler/qvtel=qv.desktop;a.desktop;\n");
        QTest::newRow("section added") << QByteArray("[Added Associations]\na=b;\n")
                                       << QByteArray("[Added Associations]\na=b;\n\n[Default "
                                                     "Applications]\nx-scheme-handler/qvtel=qv.desktop;\n");
        // The last line has to be ended first, or the new key would be glued to firefox.desktop.
        QTest::newRow("no line end at the end")
            << QByteArray("[Default Applications]\ntext/html=firefox.desktop")
            << QByteArray(
                   "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/qvtel=qv.desktop;\n");
        // The desktop reads groups of one name as one group, the last line of a key winning:
        // another program's line in a second group must not stay behind ours.
        QTest::newRow("group written twice, another handler in the second")
            << QByteArray(
                   "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\na=b;\n\n"
                   "[Default Applications]\nx-scheme-handler/qvtel=other.desktop;\n")
            << QByteArray(
                   "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\na=b;\n\n"
                   "[Default Applications]\nx-scheme-handler/qvtel=qv.desktop;other.desktop;\n");
        // Both lines get the same value, built from the last one, which is the one in effect. The
        // a.desktop of the first line had no effect and is not carried over.
        QTest::newRow("group written twice, the key in both")
            << QByteArray("[Default Applications]\nx-scheme-handler/qvtel=a.desktop;\n"
                          "[Default Applications]\nx-scheme-handler/qvtel=other.desktop;\n")
            << QByteArray("[Default Applications]\nx-scheme-handler/qvtel=qv.desktop;other.desktop;\n"
                          "[Default Applications]\nx-scheme-handler/qvtel=qv.desktop;other.desktop;\n");
        // The added line takes the CR LF of the file, and the header is found although a
        // byte-order mark stands before it.
        QTest::newRow("CR LF, Latin-1 and a byte-order mark")
            << QByteArray("\xEF\xBB\xBF[Default Applications]\r\ntext/x-caf\xE9=caf\xE9.desktop;\r\n")
            << QByteArray("\xEF\xBB\xBF[Default Applications]\r\ntext/x-caf\xE9=caf\xE9.desktop;\r\n"
                          "x-scheme-handler/qvtel=qv.desktop;\r\n");
    }

    void mimeAppsEdits()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QByteArray edited = DesktopIntegration::withDefaults(
            before, { QStringLiteral("qvtel") }, QStringLiteral("qv.desktop"));
        QCOMPARE(edited, after);
        // Reads the result back through the function that decides whose scheme it is, so that
        // writing and reading agree, also for groups written twice.
        QCOMPARE(DesktopIntegration::defaultIn(edited, QStringLiteral("x-scheme-handler/qvtel")),
            QStringLiteral("qv.desktop"));
    }

    void linksAreRegisteredOnRequest()
    {
        // Another program holds one scheme; the user's other defaults stay.
        QVERIFY(writeAll(DesktopIntegration::mimeAppsPath(),
            "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/qvmsg=other.desktop;\n"));
        auto bloc = loaded();
        QVERIFY(!bloc->state().urlSchemesRegistered());
        // The text lists our own schemes alone: qvmsg because another program holds it, the others
        // because they have no handler. tel and callto are not among them.
        QCOMPARE(bloc->state().unregisteredSchemesText(),
            QStringLiteral("qvtel, qvmsg, qvspy, qvdialog, quorvanta-oauth"));
        bloc->registerUrlSchemes();
        QTRY_VERIFY(bloc->state().urlSchemesRegistered());
        const QString entry = readAll(DesktopIntegration::userDesktopEntryPath());
        // The entry does offer tel and callto in its MimeType, so the user can choose the program
        // for them.
        QVERIFY(entry.contains(
            QStringLiteral("MimeType=x-scheme-handler/tel;x-scheme-handler/callto;x-scheme-handler/qvtel;")));
        QVERIFY(entry.contains(QStringLiteral("Exec=\"/opt/Quorvanta Telvano/bin/quorvanta")));
        const QString list = readAll(DesktopIntegration::mimeAppsPath());
        QVERIFY(list.contains(QStringLiteral("text/html=firefox.desktop\n")));
        // Our entry goes in front and other.desktop stays behind it, so the earlier choice is not
        // lost.
        QVERIFY(list.contains(
            QStringLiteral("x-scheme-handler/qvmsg=quorvanta-telvano.desktop;other.desktop;\n")));
        // tel and callto are offered, never taken over.
        QVERIFY(!list.contains(QStringLiteral("x-scheme-handler/tel=")));
        runTask(bloc->close());

        // An installed entry of the system counts without defaults of the user.
        cleanup();
        // This folder lies under XDG_DATA_DIRS, where the desktop looks for the entries of
        // installed programs.
        QVERIFY(writeAll(m_xdg.filePath(QStringLiteral("system-data/applications/quorvanta-telvano.desktop")),
            DesktopIntegration::desktopEntry(QStringLiteral("/usr/bin/quorvanta-telvano"), false).toUtf8()));
        QVERIFY(DesktopIntegration::unregisteredSchemes().isEmpty());

        // Another program's default in a second group of the same name is what the desktop
        // follows: the scheme is not ours.
        QVERIFY(writeAll(DesktopIntegration::mimeAppsPath(),
            "[Default Applications]\nx-scheme-handler/qvspy=quorvanta-telvano.desktop;\n\n"
            "[Default Applications]\nx-scheme-handler/qvspy=other.desktop;\n"));
        // Only qvspy is lost: the last line of the key decides, and it names other.desktop. The
        // other schemes have no default and still count through the installed entry.
        QCOMPARE(DesktopIntegration::unregisteredSchemes(), QStringList { QStringLiteral("qvspy") });
        // cleanup() does not touch system-data, so the entry would otherwise stay and make the
        // schemes look registered in whatever runs next.
        QFile::remove(m_xdg.filePath(QStringLiteral("system-data/applications/quorvanta-telvano.desktop")));
    }
};

// The session bus of the process is the private one from the start, as a desktop session's
// is for the application.
int main(int argc, char **argv)
{
    // Declared before the application and the test object, so it is destroyed after both; the test
    // keeps a reference to it.
    DBusSession bus;
    QString error;
    // Without the private bus nothing is run, since the tests would otherwise meet the
    // notification service of the real session.
    if (!bus.start(&error)) {
        qCritical("the private session bus does not start: %s", qPrintable(error));
        return 1;
    }
    // Has to come before the application is created and before anything uses the session bus: Qt
    // takes the address from the environment when it first connects and keeps that connection.
    bus.exportAddress();
    QGuiApplication app(argc, argv);
    TstSettingsPermissionCenter test(&bus);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings_permission_center.moc"
