// The signed-in main page runs without GStreamer: the audio devices, the system's defaults,
// the microphone check, the device-change watch and the dial pad's key tones all go to the
// sound server through libpulse. The application's own window and assembly, on a real X
// server and a private null-sink server.
#include "bloc/core/core_bloc.h"
#include "bloc/dialer/dialer_bloc.h"
#include "services/audioplayer/key_tone_player.h"
#include "support/main_page_window.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gst/gst.h>

using namespace qv;
using namespace qv::test;

namespace {

/// The GStreamer libraries mapped into this process: its plugins appear only once it started.
QStringList mappedGStreamerPlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return { QStringLiteral("(no /proc/self/maps)") };
    QStringList plugins;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains("/gstreamer-1.0/")) {
            const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
            if (!plugins.contains(path))
                plugins << path;
        }
    }
    return plugins;
}

} // namespace

class TstXvfbMainPageSoundStart : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("main-page-sound-start") };

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_app.open(), qPrintable(m_app.errorText())); }
    void cleanupTestCase() { m_app.close(); }

    // The main page read the devices and checked the microphone (the agent is not held back
    // for want of one), and a second later GStreamer has still not been started.
    void theIdleMainPageLeavesGStreamerAlone()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_app.core()->state().selectedAudioOutput.has_value(), 15000);
        QVERIFY(m_app.core()->state().selectedAudioInput.has_value());
        QVERIFY(!m_app.core()->state().mediaDeviceAccessError);
        const QList<AudioDevice> inputs
            = m_app.core()->state().listAudioInputDevices.value_or(QList<AudioDevice>());
        QVERIFY(std::any_of(inputs.begin(), inputs.end(),
            [](const AudioDevice &d) { return d.id() == QLatin1String("qv_mic"); }));
        QTest::qWait(1000);
        QVERIFY(!gst_is_initialized());
        const QStringList plugins = mappedGStreamerPlugins();
        QVERIFY2(plugins.isEmpty(), qPrintable(plugins.join(QLatin1Char(' '))));
    }

    // A key on the pad plays its tone, and GStreamer is still not started.
    void aKeyToneNeedsNoGStreamer()
    {
        QVERIFY(m_app.backToMainPage());
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("dialerKey5")), 5000);
        QVERIFY(m_app.dialer());
        QSignalSpy started(m_app.dialer()->keyTones(), &KeyTonePlayer::toneStarted);
        QSignalSpy finished(m_app.dialer()->keyTones(), &KeyTonePlayer::toneFinished);
        QVERIFY(m_app.click(QStringLiteral("dialerKey5")));
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QVERIFY2(finished.first().at(1).toLongLong() > 0, "the tone was not played");
        QVERIFY(!gst_is_initialized());
        QVERIFY(mappedGStreamerPlugins().isEmpty());
    }
};

QTEST_MAIN(TstXvfbMainPageSoundStart)
#include "tst_xvfb_main_page_sound_start.moc"
