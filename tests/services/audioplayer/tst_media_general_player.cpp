#include "services/audioplayer/general_player.h"
#include "support/media_loopback.h"
#include "support/pulse_server.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QStandardPaths>
#include <QTest>

namespace qv {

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
    void volume_data();
    void volume();
    void documentsFileWins();
    void namesStayInTheDocumentsFolder_data();
    void namesStayInTheDocumentsFolder();
    void disposedPlayerRefuses();

private:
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

void TestMediaGeneralPlayer::packagedSounds_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : { "ringtone.mp3", "ringing.mp3", "beep-start.wav", "beep-end.wav", "busy.wav" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestMediaGeneralPlayer::packagedSounds()
{
    QFETCH(QString, name);
    QVERIFY(QFile::exists(":/assets/sounds/" + name));
    GeneralPlayer player(100);
    test::awaitTask(player.playAsset(name));
    QCOMPARE(player.platformPlayer()->source(), GeneralPlayer::assetUrl(name));
    QTRY_COMPARE_WITH_TIMEOUT(player.platformPlayer()->playbackState(), QMediaPlayer::PlayingState, 5000);
    QCOMPARE(player.platformPlayer()->error(), QMediaPlayer::NoError);
    test::awaitTask(player.stop());
    QCOMPARE(player.platformPlayer()->playbackState(), QMediaPlayer::StoppedState);
}

void TestMediaGeneralPlayer::loopingPlaysOn()
{
    GeneralPlayer player(100);
    test::awaitTask(player.play("beep-start.wav", true)); // 150 ms long
    QCOMPARE(player.platformPlayer()->loops(), int(QMediaPlayer::Infinite));
    QTRY_COMPARE_WITH_TIMEOUT(player.platformPlayer()->playbackState(), QMediaPlayer::PlayingState, 5000);
    QTest::qWait(800);
    QCOMPARE(player.platformPlayer()->playbackState(), QMediaPlayer::PlayingState);
    // playAsset keeps the looping mode that play set.
    test::awaitTask(player.playAsset("beep-end.wav"));
    QCOMPARE(player.platformPlayer()->loops(), int(QMediaPlayer::Infinite));
    test::awaitTask(player.stop());
    QCOMPARE(player.platformPlayer()->playbackState(), QMediaPlayer::StoppedState);
}

void TestMediaGeneralPlayer::oneShotEnds()
{
    GeneralPlayer player(100);
    test::awaitTask(player.play("beep-start.wav"));
    QCOMPARE(player.platformPlayer()->loops(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(player.platformPlayer()->mediaStatus(), QMediaPlayer::EndOfMedia, 5000);
    QCOMPARE(player.platformPlayer()->playbackState(), QMediaPlayer::StoppedState);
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
    auto player = AppPlayer::getInstance(100);
    player->setRingtoneVolume(percent);
    QCOMPARE(player->ringtoneVolume(), fraction);
    test::awaitTask(player->play("ringing.mp3", true));
    auto *general = static_cast<GeneralPlayer *>(player.get());
    QCOMPARE(general->audioOutput()->volume(), float(fraction));
    test::awaitTask(player->dispose());
}

void TestMediaGeneralPlayer::documentsFileWins()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(documents.startsWith(qEnvironmentVariable("HOME"))); // the fixture's own home
    QVERIFY(QDir().mkpath(documents));
    const QString custom = QDir(documents).filePath("ringtone.mp3");
    QFile::remove(custom);
    QVERIFY(QFile::copy(":/assets/sounds/ringing.mp3", custom));

    GeneralPlayer player(100);
    test::awaitTask(player.play("ringtone.mp3", true));
    QCOMPARE(player.platformPlayer()->source(), QUrl::fromLocalFile(custom));
    QTRY_COMPARE_WITH_TIMEOUT(player.platformPlayer()->playbackState(), QMediaPlayer::PlayingState, 5000);

    // Once the file is gone the packaged sound of that name plays.
    QVERIFY(QFile::remove(custom));
    test::awaitTask(player.play("ringtone.mp3", true));
    QCOMPARE(player.platformPlayer()->source(), GeneralPlayer::assetUrl("ringtone.mp3"));
    test::awaitTask(player.dispose());
}

void TestMediaGeneralPlayer::namesStayInTheDocumentsFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../outside.wav";
    QTest::newRow("absolute") << "/etc/passwd";
    QTest::newRow("dot-dot") << "..";
    QTest::newRow("empty") << "";
}

void TestMediaGeneralPlayer::namesStayInTheDocumentsFolder()
{
    QFETCH(QString, name);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFile outside(QDir(documents).filePath("../outside.wav"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();
    QVERIFY(GeneralPlayer::documentsFile(name).isEmpty());
    GeneralPlayer player(100);
    test::awaitTask(player.play(name));
    // Nothing played: the platform player is not even made yet, or has no source.
    QVERIFY(!player.platformPlayer() || player.platformPlayer()->source().isEmpty());
}

void TestMediaGeneralPlayer::disposedPlayerRefuses()
{
    GeneralPlayer player(100);
    test::awaitTask(player.dispose());
    QVERIFY(player.isDisposed());
    QVERIFY(!player.platformPlayer());
    test::awaitTask(player.play("busy.wav"));
    test::awaitTask(player.playAsset("busy.wav"));
    test::awaitTask(player.stop());
    test::awaitTask(player.dispose()); // "Already disposed"
    QVERIFY(!player.platformPlayer());
}

} // namespace qv

QTEST_GUILESS_MAIN(qv::TestMediaGeneralPlayer)
#include "tst_media_general_player.moc"
