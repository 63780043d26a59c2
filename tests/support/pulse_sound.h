#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <initializer_list>
#include <optional>
#include <vector>

namespace qv::test {

/**
 * Syllables of a harmonic sound with a moving pitch and two formants between pauses, from
 * `from` to `until` (s) of a sound `length` seconds long at `rate`: speech enough for an echo
 * canceller and a codec, never repeating itself (the same seed, the same sound).
 */
std::vector<qint16> voiceLike(double length, double from, double until, unsigned seed, int rate = 48000);

/// What one device's monitor hears, from the moment it is started (parec), mono 16-bit.
class Recorder
{
public:
    explicit Recorder(int rate = 16000)
        : m_rate(rate)
    { }
    ~Recorder();
    void start(const QString &source);
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QByteArray stop();
    /// Waits (up to `ms` in all) until each of the started `recorders` has its first samples
    /// in, then lets go of what they recorded so far: from here on their recordings share one
    /// timeline, with what is played after this, however long each parec took to connect.
    /// False when one had nothing by then.
    static bool startedTogether(std::initializer_list<Recorder *> recorders, int ms = 5000);

private:
    int m_rate;
    QProcess m_process;
};

/// A sound played into a sink (pacat), at the sink's pace, mono 16-bit at 48 kHz.
class Player
{
public:
    void start(const QString &sink, const std::vector<qint16> &sound);
    ~Player();

private:
    QProcess m_process;
};

/**
 * How long after the mouth the ear heard the sound of [from, from + window) s of the ear's
 * recording, in ms: the lag (up to `mostMs`) of the best normalised correlation, when it is
 * 0.5 or more. Both recordings mono 16-bit at `rate`, started together.
 */
std::optional<double> mouthToEarMs(
    const QByteArray &mouth, const QByteArray &ear, int rate, double from, double window, int mostMs);

} // namespace qv::test
