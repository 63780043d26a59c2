// Which media engine the application's calls run on: QV_MEDIA_ENGINE names it, our own when
// it names none or one that does not exist; the app's assembly builds the engine it names.

#include "media/gst_media_engine.h"
#include "media/media_engine_choice.h"
#include "media/native/native_media_engine.h"
#include "repositories/repository_assembly.h"

#include <QRegularExpression>
#include <QTest>

using namespace qv;

// Drives two functions through the process's own QV_MEDIA_ENGINE variable: the one that turns its
// text into a kind, and the accessor that hands out the application's engine. Each row that runs
// sets or clears the variable just before the call, so it does not depend on what an earlier row
// left. The first function is checked on every row, the accessor on one row per process.
class TestMediaEngineChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindFromEnvironment_data();
    void kindFromEnvironment();
    void appEngineIsTheNamedOne_data();
    void appEngineIsTheNamedOne();
};

void TestMediaEngineChoice::kindFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("set");
    QTest::addColumn<MediaEngineKind>("expected");
    QTest::newRow("unset") << QByteArray() << false << MediaEngineKind::native;
    // Same value as the row above; `set` alone sends it through qputenv() instead of qunsetenv().
    QTest::newRow("empty") << QByteArray() << true << MediaEngineKind::native;
    QTest::newRow("webrtcbin") << QByteArray("webrtcbin") << true << MediaEngineKind::webrtcbin;
    QTest::newRow("native") << QByteArray("native") << true << MediaEngineKind::native;
    QTest::newRow("native, capitals and spaces") << QByteArray(" Native ") << true << MediaEngineKind::native;
    QTest::newRow("unknown") << QByteArray("pjmedia") << true << MediaEngineKind::native;
}

void TestMediaEngineChoice::kindFromEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, set);
    QFETCH(MediaEngineKind, expected);
    if (set)
        qputenv("QV_MEDIA_ENGINE", value);
    else
        qunsetenv("QV_MEDIA_ENGINE");
    // Has to come before the call; QtTest also fails the row if the expected warning never
    // arrives.
    if (set && value == "pjmedia")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("names no media engine"));
    QCOMPARE(mediaEngineKindFromEnvironment(), expected);
    qunsetenv("QV_MEDIA_ENGINE");
}

void TestMediaEngineChoice::appEngineIsTheNamedOne_data()
{
    QTest::addColumn<QByteArray>("value");
    // The app makes its engine once per process: the first row decides. Run as
    // `tst_media_engine_choice appEngineIsTheNamedOne:webrtcbin` to check the other.
    QTest::newRow("default") << QByteArray();
    QTest::newRow("webrtcbin") << QByteArray("webrtcbin");
}

void TestMediaEngineChoice::appEngineIsTheNamedOne()
{
    QFETCH(QByteArray, value);
    static bool made = false;
    if (made)
        QSKIP("the app's engine was made by an earlier row of this process");
    // Set before the engine is made, so later rows skip even if this one fails.
    made = true;
    if (value.isEmpty())
        qunsetenv("QV_MEDIA_ENGINE");
    else
        qputenv("QV_MEDIA_ENGINE", value);
    MediaEngine &engine = appMediaEngine();
    // Cleared ahead of the checks, because a failing QVERIFY returns from the function at once.
    qunsetenv("QV_MEDIA_ENGINE");
    if (value.isEmpty())
        QVERIFY(dynamic_cast<NativeMediaEngine *>(&engine) != nullptr);
    else
        QVERIFY(dynamic_cast<GstMediaEngine *>(&engine) != nullptr);
    // Compares addresses: with the variable cleared by now, a second call must still return the
    // same object.
    QCOMPARE(&appMediaEngine(), &engine);
}

QTEST_GUILESS_MAIN(TestMediaEngineChoice)
#include "tst_media_engine_choice.moc"
