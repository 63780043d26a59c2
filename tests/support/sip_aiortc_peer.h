#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

namespace qv::test {

/**
 * @brief aiortc (Debian's python3-aiortc) as an independent WebRTC phone in tests: the
 * script tests/sip/aiortc_peer.py registers over the secure WebSocket registrar as a browser
 * softphone does, calls or answers with bundle, rtcp-mux and full ICE, plays a tone and
 * reports the share of the tone it hears. Run by /usr/bin/python3 (Debian's modules).
 */
class SipAiortcPeer : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString wssUrl;
        QSslCertificate certificate; ///< the registrar's, trusted by the peer
        QString user;
        QString password;
        int toneHz = 900; ///< what it plays
        int listenHz = 700; ///< the tone it measures in what it hears
    };

    explicit SipAiortcPeer(Options options, QObject *parent = nullptr);
    ~SipAiortcPeer() override;

    /// Starts the script and waits (bounded) for its registration.
    bool start(int timeoutMs = 20000);
    void stop();
    const QString &error() const { return m_error; }
    QString output() const;

    void call(const QString &target);
    void hangup();

    int eventCount(const QString &type) const;
    bool waitForEvent(const QString &type, int timeoutMs, int count = 1);
    /// Whether its last audio report holds the listened-for tone.
    bool hears() const;
    /// Waits (bounded) until hears() holds.
    bool waitToHear(int timeoutMs);
    /// The audio reports so far (one every 200 ms of a call, over its last 400 ms).
    int audioReports() const;
    /// The level (RMS, 16-bit units) of the listened-for tone in each audio report after the
    /// first `from`: what the peer heard of it over that stretch.
    QList<double> toneLevelsSince(int from) const;

private:
    void send(const QJsonObject &command);
    void readOutput();

    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_buffer;
    QByteArray m_errors;
    QList<QJsonObject> m_events;
    QString m_error;
};

} // namespace qv::test
