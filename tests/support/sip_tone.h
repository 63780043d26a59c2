#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QVector>

#include <memory>

namespace qv::test {

class PulseServer;

/**
 * @brief Finds a test tone in recorded audio: the share of a block's energy that lies at
 * one frequency (Goertzel), so that a call's audio is known to be the far end's tone and
 * not silence or noise.
 */
struct ToneMeter
{
    /// The share (0..1) of the energy of `samples` (16-bit mono at `rate`) at `hz`; 0 for silence.
    static double share(const qint16 *samples, qsizetype count, int rate, int hz);
    /// Whether the samples hold the tone: loud enough (RMS above `minimumRms`) and most of their
    /// energy at `hz`.
    static bool holds(const qint16 *samples, qsizetype count, int rate, int hz, double minimumRms = 300);
    /// The root mean square of the samples.
    static double rms(const qint16 *samples, qsizetype count);
    /// The 16-bit samples of a WAV file (mono or the first channel), and its rate; empty when
    /// it cannot be read.
    static QVector<qint16> readWav(const QString &path, int *rate);
};

/**
 * @brief The sound devices of the agent's side in interop tests: a private PulseAudio
 * server whose default microphone plays a sine tone and whose default speaker is recorded.
 *
 * The app's media plays to the default speaker and takes the default microphone, as on an
 * agent's desk; hears() tells whether the far end's tone came out of the speaker lately.
 * Whatever media engine the app builds is measured the same way.
 */
class SipToneDesk
{
public:
    explicit SipToneDesk(int microphoneHz);
    ~SipToneDesk();
    SipToneDesk(const SipToneDesk &) = delete;
    SipToneDesk &operator=(const SipToneDesk &) = delete;

    /// Starts the server and the recording (bounded); false with a reason in error().
    bool start();
    const QString &error() const { return m_error; }

    /// Whether the speaker played the `hz` tone in the last `ms` of the recording.
    bool hears(int hz, int ms = 400);
    /// Whether the speaker was silent (no tone, hardly any sound) in the last `ms`.
    bool isSilent(int ms = 400);
    /// Waits (bounded) until hears() holds.
    bool waitToHear(int hz, int timeoutMs);
    /// Waits (bounded) until isSilent() holds.
    bool waitForSilence(int timeoutMs);

    static constexpr int kRate = 16000;

private:
    QVector<qint16> lastSamples(int ms);

    int m_microphoneHz;
    std::unique_ptr<PulseServer> m_pulse;
    QProcess m_recorder;
    QByteArray m_recorded;
    QString m_error;
};

} // namespace qv::test
