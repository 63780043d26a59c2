#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace qv::test {

/**
 * @brief baresip (Debian's baresip-core) as an independent SIP phone in tests.
 *
 * One process with a folder of its own: one account registered over UDP at the telephony
 * plant, a sine tone as its microphone, what it hears recorded to WAV files (sndfile), and
 * its JSON control port (ctrl_tcp) for commands and events; DTMF keys go through its
 * console port (cons), as a person's key presses would. Everything on 127.0.0.1, on ports
 * picked free at start, with every wait bounded.
 */
class SipBaresipPeer : public QObject
{
    Q_OBJECT

public:
    enum class Media {
        plainRtp, ///< RTP/AVP, as a desk phone behind the service's media relay
        iceDtls, ///< ICE with DTLS-SRTP (UDP/TLS/RTP/SAVPF), offered to the agent directly
    };

    struct Options
    {
        QString user;
        quint16 registrarPort = 0; ///< the plant's SIP port (UDP)
        QString password;
        Media media = Media::plainRtp;
        QString codecs = QStringLiteral("PCMU/8000/1"); ///< baresip's audio_codecs, in order
        int toneHz = 1200; ///< what its microphone plays
        bool autoAnswer = false;
        bool rtcpMux = false; ///< RTP and RTCP on one port (baresip's rtcp_mux)
        /// Every request through the plant (its outbound proxy), as a phone behind a PBX. Off,
        /// a call goes where its URI says: a transfer to sip:2002@127.0.0.1 to port 5060.
        bool viaPlant = false;
    };

    explicit SipBaresipPeer(Options options, QObject *parent = nullptr);
    ~SipBaresipPeer() override;

    /// Starts baresip, connects to its control port and waits (bounded) for the registration.
    bool start(int timeoutMs = 15000);
    void stop();
    const QString &error() const { return m_error; }
    QString aor() const;
    /// What baresip printed so far (for failure messages).
    QString output();

    /// A command of its menu ("dial", "accept", "hangup", "hold", "resume"), answered (bounded).
    bool command(const QString &name, const QString &params = {}, int timeoutMs = 5000);
    /// Presses a key on its console: a digit sends it as an RFC 4733 event during a call.
    bool pressKeys(const QString &keys);

    /// Events received so far ("CALL_INCOMING", "CALL_ESTABLISHED", "CALL_CLOSED"...).
    const QList<QJsonObject> &events() const { return m_events; }
    int eventCount(const QString &type) const;
    /// Waits (bounded) until `count` events of the type have come.
    bool waitForEvent(const QString &type, int timeoutMs, int count = 1);
    /// The digits its calls received as telephone-events, in order.
    QString receivedDigits() const;

    /// Samples of the far end's audio recorded so far (every recording of every call).
    qsizetype heardSamples() const;
    /// Whether the last `ms` of the newest recording of the far end's audio hold the `hz` tone.
    bool hears(int hz, int ms = 400) const;
    /// Waits (bounded) until hears() holds with audio newer than now.
    bool waitToHear(int hz, int timeoutMs);

private:
    bool writeConfig();
    void readControl();
    QString recordingPath() const;

    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    QTcpSocket m_control;
    QByteArray m_controlBuffer;
    QList<QJsonObject> m_events;
    QList<QJsonObject> m_responses;
    quint16 m_sipPort = 0;
    quint16 m_controlPort = 0;
    quint16 m_consolePort = 0;
    QByteArray m_output;
    QString m_error;
    int m_token = 0;
};

} // namespace qv::test
