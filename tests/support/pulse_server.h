#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace qv::test {

/**
 * @brief A private PulseAudio server with null devices, standing in for a sound card.
 *
 * start() runs `pulseaudio` with its own HOME and XDG_RUNTIME_DIR in a temporary folder,
 * with the null sink "qv_speaker" and the null source "qv_mic", and points this process
 * at it (PULSE_SERVER, HOME, XDG_RUNTIME_DIR), so libpulse and the GStreamer elements
 * of the test reach it. The destructor stops the server.
 */
class PulseServer
{
public:
    PulseServer() = default;
    ~PulseServer();

    /// Starts the server and waits (bounded) until it answers; false with a reason in error().
    bool start();
    void stop();
    /// Freezes the server (SIGSTOP): its socket still takes connections but nothing answers.
    void freeze();
    /// Lets a frozen server run on (SIGCONT).
    void thaw();

    /// Runs pactl against the server; its standard output, or an empty text on failure.
    QString pactl(const QStringList &arguments) const;

    QString serverAddress() const;
    const QString &error() const { return m_error; }

private:
    static void isolate(QProcessEnvironment &environment);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
};

} // namespace qv::test
