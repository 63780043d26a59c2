// The custom ringtone through the notifications page's controller: a picked file is stored
// under its name only once its copy is in the documents folder, the user's own files there are
// never deleted or overwritten, and names that could leave the folder are refused.

#include "bloc/settings/notifications/notifications_and_sounds_settings_bloc.h"
#include "bloc/settings/notifications/ringtone_files.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "repositories/settings_repository.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "support/manual_timer_source.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

// WriteOnly truncates, so a second call on the same path replaces the content. The folder must
// already exist, since QFile does not create it. A short write counts as failure, and the file is
// closed when `file` goes out of scope, so the bytes are on disk for whoever reads the path next.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The "<missing>" marker keeps a file that cannot be opened apart from an empty one. The table
// rows use the same marker as the expected content where no file may appear.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TstSettingsRingtone : public QObject
{
    Q_OBJECT

private:
    SignInEnvironment m_env;
    // Replaced in init(); dropping the previous QTemporaryDir deletes its whole tree.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The blocs get this as a raw pointer. They are locals of the test functions, so they are gone
    // before cleanup() resets it.
    std::unique_ptr<SettingsRepository> m_settings;
    // Blocs keep its address through their environment, so it has to outlive them; as a member it
    // does.
    ManualTimerSource m_timers;

    QString documents() const { return m_dir->filePath(QStringLiteral("Documents")); }
    QString picked() const { return m_dir->filePath(QStringLiteral("Music")); }
    // Returns a new object on each call, over the same folder and record that makeBloc() uses. An
    // install() through one object must therefore be visible to isOwnCopy() on the next and to the
    // bloc.
    RingtoneFiles files() const
    {
        return RingtoneFiles(documents(), m_dir->filePath(QStringLiteral("data/ringtones.json")));
    }

    std::unique_ptr<NotificationsAndSoundsSettingsBloc> makeBloc()
    {
        NotificationsAndSoundsEnvironment env;
        const QString docs = documents();
        const QString record = m_dir->filePath(QStringLiteral("data/ringtones.json"));
        // Captures the two paths by value, so the factory does not reach back into this fixture or
        // m_dir when the bloc calls it.
        env.ringtones = [docs, record] { return RingtoneFiles(docs, record); };
        env.timers = &m_timers;
        return std::make_unique<NotificationsAndSoundsSettingsBloc>(m_settings.get(), nullptr, env);
    }

    // Reads the repository and not the bloc's state, so a test can tell a name that is only shown
    // from one that is really stored.
    QString storedName() const
    {
        return m_settings->getSettings().notificationsAndSoundsSettings().ringtoneFileName();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_env.useTemporaryHome()); }

    void init()
    {
        m_env.rebuild();
        // Built from m_env.settings, so it has to come after rebuild().
        m_settings = std::make_unique<SettingsRepository>(m_env.settings);
        m_dir = std::make_unique<QTemporaryDir>();
        // documents() and picked() are derived from m_dir, so the folders can be made only after
        // the new one is in place.
        QVERIFY(QDir().mkpath(documents()));
        QVERIFY(QDir().mkpath(picked()));
    }

    void cleanup()
    {
        // The repository was built over the environment's settings, so it goes before they are
        // cleared.
        m_settings.reset();
        m_env.clear();
    }

    void pickedRingtones_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source"); ///< "music": a file in the music folder; "docs": the documents
                                             ///< file itself; "none": no file
        QTest::addColumn<QByteArray>(
            "inDocuments"); ///< what the documents folder holds under that name first (empty: nothing)
        QTest::addColumn<bool>("ownCopyBefore"); ///< that file is an earlier copy of ours
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("inDocumentsAfter");

        const QByteArray tune("new tune");
        QTest::newRow("a new file is copied") << "bells.mp3"
                                              << "music" << QByteArray() << false << true << tune;
        QTest::newRow("the documents file itself is kept")
            << "mine.mp3"
            << "docs" << QByteArray("user tune") << false << true << QByteArray("user tune");
        // Differs from the next row only in the bytes already there: "user song" is not "new
        // tune", so the pick is refused, while equal bytes are accepted without a copy of ours.
        QTest::newRow("another user file of that name stays")
            << "song.mp3"
            << "music" << QByteArray("user song") << false << false << QByteArray("user song");
        QTest::newRow("the same content is used as it is") << "same.mp3"
                                                           << "music" << tune << false << true << tune;
        QTest::newRow("an earlier copy of ours is replaced")
            << "ours.mp3"
            << "music" << QByteArray("old copy") << true << true << tune;
        // Joined to Documents this name points at escape.mp3 directly in the temporary folder,
        // which is the path the test checks at its end.
        QTest::newRow("a slash is refused")
            << "../escape.mp3"
            << "music" << QByteArray() << false << false << QByteArray("<missing>");
        // On Unix a backslash is an ordinary character in a file name, so this target would lie
        // inside Documents and the check there expects it missing.
        QTest::newRow("a backslash is refused")
            << "a\\b.mp3"
            << "music" << QByteArray() << false << false << QByteArray("<missing>");
        QTest::newRow("dot dot is refused")
            << ".."
            << "music" << QByteArray() << false << false << QByteArray("<missing>");
        QTest::newRow("an unreadable source is refused")
            << "gone.mp3"
            << "none" << QByteArray() << false << false << QByteArray("<missing>");
    }

    // Prepares the documents folder, sends one pick to the bloc and compares three places: the
    // stored name, the bloc's state and the files. A refusal has to leave the stored name as it
    // was and set an error.
    void pickedRingtones()
    {
        QFETCH(QString, name);
        QFETCH(QString, source);
        QFETCH(QByteArray, inDocuments);
        QFETCH(bool, ownCopyBefore);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, inDocumentsAfter);

        const QString target = QDir(documents()).filePath(name);
        if (!inDocuments.isEmpty()) {
            QVERIFY(writeFile(target, inDocuments));
            if (ownCopyBefore) {
                // Our earlier copy: installed through the same folder's record.
                const QString earlier = QDir(picked()).filePath(QStringLiteral("earlier"));
                QVERIFY(writeFile(earlier, inDocuments));
                // Clears the name so that install() has to make the copy itself; the next check
                // confirms that the name then counts as ours.
                QFile::remove(target);
                files().install(earlier, name);
                QVERIFY(files().isOwnCopy(name));
            }
        }
        QString path;
        if (source == u"music") {
            path = QDir(picked()).filePath(QStringLiteral("picked.mp3"));
            QVERIFY(writeFile(path, "new tune"));
        } else if (source == u"docs") {
            // Source and destination are the same file here, so a copy that truncated its target
            // first would destroy the user's tune.
            path = target;
        } else {
            path = QDir(picked()).filePath(QStringLiteral("missing.mp3"));
        }

        auto bloc = makeBloc();
        const QString before = storedName();
        bloc->add(UploadRingtoneEvent { PickedRingtone { name, path } });
        // The event is handled asynchronously. Either outcome ends the wait, and the checks below
        // decide whether it was the right one. A row must not use the name the state starts with,
        // or the wait would end at once.
        QTRY_VERIFY(bloc->state().ringtoneFileName == name || !bloc->state().errorMessage.isEmpty());

        if (accepted) {
            QCOMPARE(storedName(), name);
            QCOMPARE(bloc->state().ringtoneFileName, name);
            QVERIFY(bloc->state().errorMessage.isEmpty());
        } else {
            QCOMPARE(storedName(), before);
            QVERIFY(!bloc->state().errorMessage.isEmpty());
            QCOMPARE(bloc->state().ringtoneFileName, before);
        }
        // Names that lead out of Documents are left out, because their target is not a file of
        // that folder.
        if (QFileInfo(target).absolutePath() == QDir(documents()).absolutePath())
            QCOMPARE(readFile(target), inDocumentsAfter);
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("escape.mp3"))));
        // The picked file must be copied, not moved.
        if (source == u"music")
            QCOMPARE(readFile(path), QByteArray("new tune"));
        // Runs the close to its end while the repository the bloc points to still exists.
        runTask(bloc->close());
    }

    // A link planted where the copy goes (dangling, or to a file elsewhere, also under the
    // name of an earlier copy of ours) is never written through: the ringtone is refused, and
    // nothing appears or changes where the link points.
    void linksAtTheTargetAreNeverWrittenThrough_data()
    {
        QTest::addColumn<QString>("pointsTo"); ///< "nothing" (dangling) or "file"
        QTest::addColumn<bool>("ownCopyBefore");
        QTest::newRow("a dangling link") << "nothing" << false;
        QTest::newRow("a link to a file elsewhere") << "file" << false;
        QTest::newRow("a dangling link in place of our copy") << "nothing" << true;
        QTest::newRow("a link to a file in place of our copy") << "file" << true;
    }

    // Plants a symbolic link at Documents/bells.mp3, picks a tune of that name and expects a
    // refusal. The closing listing asks for QDir::System because QDir otherwise leaves out
    // dangling links; it must hold exactly bells.mp3, the link itself.
    void linksAtTheTargetAreNeverWrittenThrough()
    {
        QFETCH(QString, pointsTo);
        QFETCH(bool, ownCopyBefore);
        const QString name = QStringLiteral("bells.mp3");
        const QString target = QDir(documents()).filePath(name);
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere.mp3"));
        const QString source = QDir(picked()).filePath(QStringLiteral("picked.mp3"));
        QVERIFY(writeFile(source, "new tune"));
        if (ownCopyBefore) {
            files().install(source, name);
            QVERIFY(files().isOwnCopy(name));
            // Deletes only the copy, after it was installed as ours. The link then stands under a
            // name with that history, which must not be taken as leave to write through it.
            QVERIFY(QFile::remove(target));
        }
        if (pointsTo == u"file")
            QVERIFY(writeFile(elsewhere, "someone else's file"));
        // The link is at `target` and points to `elsewhere`. In the "nothing" rows that file was
        // never written, so the link dangles.
        QVERIFY(QFile::link(elsewhere, target));

        auto bloc = makeBloc();
        const QString before = storedName();
        bloc->add(UploadRingtoneEvent { PickedRingtone { name, source } });
        QTRY_VERIFY(!bloc->state().errorMessage.isEmpty());
        QCOMPARE(storedName(), before);
        QVERIFY(QFileInfo(target).isSymLink());
        // Writing through the link would change the other file or, if the link dangles, create it.
        if (pointsTo == u"file")
            QCOMPARE(readFile(elsewhere), QByteArray("someone else's file"));
        else
            QVERIFY(!QFileInfo::exists(elsewhere));
        // No partial copy is left beside it.
        QCOMPARE(
            QDir(documents()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList { name });
        runTask(bloc->close());
    }

    void theNextChangeClearsTheError()
    {
        auto bloc = makeBloc();
        bloc->add(
            UploadRingtoneEvent { PickedRingtone { QStringLiteral(".."), QStringLiteral("/nowhere") } });
        QTRY_VERIFY(!bloc->state().errorMessage.isEmpty());
        // An unrelated setting is changed on purpose: the error must go and the change itself must
        // still take effect.
        bloc->setCallSound(false);
        QTRY_VERIFY(bloc->state().errorMessage.isEmpty());
        QVERIFY(!bloc->state().isCallSoundNotificationEnabled);
        runTask(bloc->close());
    }

    void aCancelledPickerChangesNothing()
    {
        auto bloc = makeBloc();
        const NotificationsAndSoundsSettingsState before = bloc->state();
        bloc->uploadRingtone(QUrl());
        // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
        // wrong change time to show.
        QTest::qWait(50);
        QCOMPARE(bloc->state(), before);
        runTask(bloc->close());
    }

    void theDefaultRingtoneRemovesOnlyOurCopy_data()
    {
        QTest::addColumn<bool>("ours");
        QTest::newRow("our copy goes") << true;
        QTest::newRow("the user's file stays") << false;
    }

    void theDefaultRingtoneRemovesOnlyOurCopy()
    {
        QFETCH(bool, ours);
        const QString target = QDir(documents()).filePath(QStringLiteral("tune.mp3"));
        // With `ours` the source lies in Music and `target` becomes a copy. Otherwise source and
        // target are the same path, so the accepted ringtone is the user's own file.
        const QString source = QDir(ours ? picked() : documents()).filePath(QStringLiteral("tune.mp3"));
        QVERIFY(writeFile(source, "tune"));
        auto bloc = makeBloc();
        bloc->add(UploadRingtoneEvent { PickedRingtone { QStringLiteral("tune.mp3"), source } });
        QTRY_COMPARE(bloc->state().ringtoneFileName, QStringLiteral("tune.mp3"));
        QVERIFY(QFile::exists(target));
        QVERIFY(!bloc->state().isDefaultRingtone());

        bloc->useDefaultRingtone();
        QTRY_VERIFY(bloc->state().isDefaultRingtone());
        QCOMPARE(storedName(), QStringLiteral("ringtone.mp3"));
        // Checked without waiting, so the copy must already be deleted when the state turns to the
        // default. For `ours` true the file must be gone, for false it must still exist.
        QCOMPARE(QFile::exists(target), !ours);
        runTask(bloc->close());
    }
};

// Runs on a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TstSettingsRingtone)
#include "tst_settings_ringtone.moc"
