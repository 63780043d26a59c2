/*
 * Plays sounds through GeneralPlayer and checks them from two sides: the signals the player emits,
 * and the playback streams counted on a private PulseAudio server. A finished play task does not
 * yet mean a sound is heard, so the tests wait for a signal or a stream count before they go on.
 * PlayerLog has to be attached before the first play, since a spy misses what was emitted earlier.
 * The server is shared by the whole run, and a stream left by one test would count in the next.
 */
#include "services/audioplayer/general_player.h"
#include "support/media_loopback.h"
#include "support/pulse_server.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace qv {

/// What one player told: the sounds started, ended and released, in order.
struct PlayerLog
{
    // The spies connect here, and the player has to exist already. Declared after the player, the
    // log is also destroyed before it.
    explicit PlayerLog(GeneralPlayer &player)
        : started(&player, &GeneralPlayer::soundStarted)
        , ended(&player, &GeneralPlayer::soundEnded)
        , released(&player, &GeneralPlayer::soundReleased)
    { }

    // soundStarted carries the source, the loop count and the volume, in that order. Wait until
    // the spy holds more than i entries before asking, because at() does not accept an index past
    // the end.
    QUrl startedSource(int i) const { return started.at(i).at(0).toUrl(); }
    int startedLoops(int i) const { return started.at(i).at(1).toInt(); }
    double startedVolume(int i) const { return started.at(i).at(2).toDouble(); }

    QSignalSpy started;
    QSignalSpy ended;
    QSignalSpy released;
};

class TestMediaGeneralPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void packagedSounds_data();
    void packagedSounds();
    void loopingPlaysOn();
    void oneShotEnds();
    void aSoundThatEndedIsReleased();
    void aNewSoundReplacesThePlayingOne();
    void volume_data();
    void volume();
    void documentsFileWins();
    void namesStayInTheDocumentsFolder_data();
    void namesStayInTheDocumentsFolder();
    void disposedPlayerRefuses();
    void aPlayerLetGoReleasesItsSound();

private:
    /// The sound server's playback streams now.
    int streams() const;
    /// Waits (bounded) until the server has `count` playback streams.
    bool waitForStreams(int count) const;

    test::PulseServer m_pulse;
};

void TestMediaGeneralPlayer::initTestCase()
{
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.error()));
}

void TestMediaGeneralPlayer::cleanupTestCase()
{
    m_pulse.stop();
}

int TestMediaGeneralPlayer::streams() const
{
    // The short listing prints one line per stream, so two streams give two lines. Skipping empty
    // parts makes an empty listing count as 0 instead of 1.
    const QString listed
        = m_pulse.pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") });
    return int(listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

bool TestMediaGeneralPlayer::waitForStreams(int count) const
{
    // Polls while the event loop runs, and gives false after 15 s. Waiting for 0 succeeds at once
    // if no stream has appeared yet, so it proves an end only after a stream or its signals were
    // seen.
    return QTest::qWaitFor([&] { return streams() == count; }, 15000);
}

void TestMediaGeneralPlayer::packagedSounds_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : { "ringtone.mp3", "ringing.mp3", "beep-start.wav", "beep-end.wav", "busy.wav" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestMediaGeneralPlayer::packagedSounds()
{
    QFETCH(QString, name);
    // Checked first, so that a sound missing from the resources is not mistaken for a playback
    // failure.
    QVERIFY(QFile::exists(":/assets/sounds/" + name));
    GeneralPlayer player(100);
    PlayerLog heard(player);
    // Looped, because a beep of 150 ms could be over before the server's streams are listed.
    test::awaitTask(player.play(name, true));
    QTRY_COMPARE_WITH_TIMEOUT(heard.started.size(), 1, 15000);
    QCOMPARE(heard.startedSource(0), GeneralPlayer::assetUrl(name));
    // The sound reaches the sound server and plays on there (looped) until it is stopped.
    QVERIFY(waitForStreams(1));
    test::awaitTask(player.stop());
    QTRY_COMPARE_WITH_TIMEOUT(heard.released.size(), 1, 15000);
    QCOMPARE(heard.released.first().first().toUrl(), GeneralPlayer::assetUrl(name));
    QVERIFY(waitForStreams(0));
}

void TestMediaGeneralPlayer::loopingPlaysOn()
{
    GeneralPlayer player(100);
    PlayerLog heard(player);
    test::awaitTask(player.play("beep-start.wav", true)); // 150 ms long
    QTRY_COMPARE_WITH_TIMEOUT(heard.started.size(), 1, 15000);
    QCOMPARE(heard.startedLoops(0), int(QMediaPlayer::Infinite));
    QVERIFY(waitForStreams(1));
    // 800 ms is more than five runs of the 150 ms sound, so a player that did not loop would have
    // reported an end by now.
    QTest::qWait(800);
    QCOMPARE(heard.ended.size(), 0);
    QCOMPARE(streams(), 1);
    // playAsset keeps the looping mode that play set.
    test::awaitTask(player.playAsset("beep-end.wav"));
    QTRY_COMPARE_WITH_TIMEOUT(heard.started.size(), 2, 15000);
    QCOMPARE(heard.startedLoops(1), int(QMediaPlayer::Infinite));
    QCOMPARE(heard.startedSource(1), GeneralPlayer::assetUrl("beep-end.wav"));
    test::awaitTask(player.stop());
    // Two releases: playAsset let go of the first sound when it replaced it, and stop let go of
    // the second.
    QTRY_COMPARE_WITH_TIMEOUT(heard.released.size(), 2, 15000);
    QVERIFY(waitForStreams(0));
}

void TestMediaGeneralPlayer::oneShotEnds()
{
    GeneralPlayer player(100);
    PlayerLog heard(player);
    test::awaitTask(player.play("beep-start.wav"));
    QTRY_COMPARE_WITH_TIMEOUT(heard.started.size(), 1, 15000);
    // Without the second argument play does not loop, so the sound is started with a loop count of
    // 1 and reports its end by itself.
    QCOMPARE(heard.startedLoops(0), 1);
    QTRY_COMPARE_WITH_TIMEOUT(heard.ended.size(), 1, 15000);
    QCOMPARE(heard.ended.first().first().toUrl(), GeneralPlayer::assetUrl("beep-start.wav"));
}

void TestMediaGeneralPlayer::aSoundThatEndedIsReleased()
{
    // The platform player of a sound played to its end is the one that took a second to stop
    // or to take another sound: its release, and the next sound, still come.
    GeneralPlayer player(100);
    PlayerLog heard(player);
    test::awaitTask(player.play("beep-start.wav"));
    // Waiting for the end first makes sure that stop meets a player whose sound has run out, not
    // one still playing.
    QTRY_COMPARE_WITH_TIMEOUT(heard.ended.size(), 1, 15000);
    auto stopping = player.stop();
    QVERIFY(stopping.isReady()); // handed to the sound thread, not waited for
    QTRY_COMPARE_WITH_TIMEOUT(heard.released.size(), 1, 15000);
    test::awaitTask(player.play("beep-end.wav"));
    // The count runs over the whole log: one end from the first sound and one from the second.
    QTRY_COMPARE_WITH_TIMEOUT(heard.ended.size(), 2, 15000);
    QCOMPARE(heard.startedSource(1), GeneralPlayer::assetUrl("beep-end.wav"));
    QVERIFY(waitForStreams(0));
}

void TestMediaGeneralPlayer::aNewSoundReplacesThePlayingOne()
{
    GeneralPlayer player(100);
    PlayerLog heard(player);
    test::awaitTask(player.play("ringtone.mp3", true));
    // Makes sure the first sound is really playing before the next one replaces it.
    QVERIFY(waitForStreams(1));
    test::awaitTask(player.play("ringing.mp3", true));
    QTRY_COMPARE_WITH_TIMEOUT(heard.started.size(), 2, 15000);
    // Compared without waiting: by the time the second start is seen, the first sound must already
    // have been released.
    QCOMPARE(heard.released.size(), 1);
    QCOMPARE(heard.released.first().first().toUrl(), GeneralPlayer::assetUrl("ringtone.mp3"));
    // One sound at a time on the server.
    QVERIFY(waitForStreams(1));
    test::awaitTask(player.dispose());
    QVERIFY(waitForStreams(0));
}

void TestMediaGeneralPlayer::volume_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<double>("fraction");
    QTest::newRow("full") << 100 << 1.0;
    QTest::newRow("half") << 50 << 0.5;
    QTest::newRow("silent") << 0 << 0.0;
}

void TestMediaGeneralPlayer::volume()
{
    QFETCH(int, percent);
    QFETCH(double, fraction);
    // The player is made at 100 percent, so the rows with 50 and 0 also show that
    // setRingtoneVolume replaces that value.
    auto player = AppPlayer::getInstance(100);
    // The signals belong to GeneralPlayer, so the log needs the concrete type. The cast is
    // unchecked and relies on getInstance making a GeneralPlayer here.
    auto *general = static_cast<GeneralPlayer *>(player.get());
    PlayerLog heard(*general);
    player->setRingtoneVolume(percent);
    QCOMPARE(player->ringtoneVolume(), fraction);
    test::awaitTask(player->play("ringing.mp3", true));
    QTRY_COMPARE_WITH_TIMEOUT(heard.started.size(), 1, 15000);
    // Volume 0 still starts the sound: the silent row also expects one soundStarted, with 0.0 as
    // its volume.
    QCOMPARE(heard.startedVolume(0), fraction);
    test::awaitTask(player->dispose());
}

void TestMediaGeneralPlayer::documentsFileWins()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The test deletes and writes ringtone.mp3 in this folder, so it goes no further unless the
    // folder lies under HOME.
    QVERIFY(documents.startsWith(qEnvironmentVariable("HOME"))); // the fixture's own home
    QVERIFY(QDir().mkpath(documents));
    const QString custom = QDir(documents).filePath("ringtone.mp3");
    // QFile::copy does not overwrite, so a file left by an earlier run would make the copy fail.
    QFile::remove(custom);
    QVERIFY(QFile::copy(":/assets/sounds/ringing.mp3", custom));

    GeneralPlayer player(100);
    PlayerLog heard(player);
    test::awaitTask(player.play("ringtone.mp3", true));
    QTRY_COMPARE_WITH_TIMEOUT(heard.started.size(), 1, 15000);
    // The source address tells the two apart: a local file here, the packaged asset after the
    // removal.
    QCOMPARE(heard.startedSource(0), QUrl::fromLocalFile(custom));
    QVERIFY(waitForStreams(1));

    // Once the file is gone the packaged sound of that name plays.
    QVERIFY(QFile::remove(custom));
    // The same player gets the same name again, so the folder has to be looked up on each play and
    // not remembered from the first.
    test::awaitTask(player.play("ringtone.mp3", true));
    QTRY_COMPARE_WITH_TIMEOUT(heard.started.size(), 2, 15000);
    QCOMPARE(heard.startedSource(1), GeneralPlayer::assetUrl("ringtone.mp3"));
    test::awaitTask(player.dispose());
}

void TestMediaGeneralPlayer::namesStayInTheDocumentsFolder_data()
{
    QTest::addColumn<QString>("name");
    // The rows are a path leading up, an absolute path, the parent folder itself and no name at
    // all.
    QTest::newRow("parent") << "../outside.wav";
    QTest::newRow("absolute") << "/etc/passwd";
    QTest::newRow("dot-dot") << "..";
    QTest::newRow("empty") << "";
}

void TestMediaGeneralPlayer::namesStayInTheDocumentsFolder()
{
    QFETCH(QString, name);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // This file really exists, so in the "parent" row the refusal cannot come from a missing file.
    // It may be empty, as nothing should read it.
    QFile outside(QDir(documents).filePath("../outside.wav"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();
    QVERIFY(GeneralPlayer::documentsFile(name).isEmpty());
    GeneralPlayer player(100);
    test::awaitTask(player.play(name));
    // Nothing was handed to the platform player.
    QCOMPARE(player.soundGeneration(), quint64(0));
}

void TestMediaGeneralPlayer::disposedPlayerRefuses()
{
    GeneralPlayer player(100);
    PlayerLog heard(player);
    test::awaitTask(player.dispose());
    QVERIFY(player.isDisposed());
    // After dispose each of these calls still has to complete without an exception, including a
    // second dispose, and none may hand over a sound.
    test::awaitTask(player.play("busy.wav"));
    test::awaitTask(player.playAsset("busy.wav"));
    test::awaitTask(player.stop());
    test::awaitTask(player.dispose()); // "Already disposed"
    QCOMPARE(player.soundGeneration(), quint64(0));
    // Delivers signals that may still be queued, so that a late soundStarted would be counted
    // below.
    QCoreApplication::processEvents();
    QCOMPARE(heard.started.size(), 0);
}

void TestMediaGeneralPlayer::aPlayerLetGoReleasesItsSound()
{
    // The telephony controller and the settings page drop their players while a sound may play:
    // the sound goes with the player.
    auto player = std::make_unique<GeneralPlayer>(100);
    test::awaitTask(player->play("ringtone.mp3", true));
    QVERIFY(waitForStreams(1));
    // Neither stop nor dispose is called before this: destroying the player alone has to end the
    // stream seen above.
    player.reset();
    QVERIFY(waitForStreams(0));
}

} // namespace qv

// The macro stands outside the namespace, so the class name is qualified.
QTEST_GUILESS_MAIN(qv::TestMediaGeneralPlayer)
#include "tst_media_general_player.moc"
