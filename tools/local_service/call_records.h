#pragma once

// The calls the telephony plant carries, as the service learns them from copies of the SIP
// messages its proxy receives and sends (kamailio's siptrace module mirrors each one as a UDP
// datagram, scripts/telephony --call-reports PORT).

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <deque>
#include <map>
#include <optional>

class QUdpSocket;

namespace ls {

/// One call from its INVITE to its end.
struct RecordedCall
{
    QString callId;
    QString caller; ///< the user part of the From address
    QString callee; ///< the user part of the address dialled
    QDateTime start;
    std::optional<QDateTime> answered;
    QDateTime end;
    int finalCode = 0; ///< the final answer to the INVITE (200 for a call that was answered)
};

/**
 * @brief Follows calls through copies of their SIP messages: an INVITE starts one, a 2xx
 * answers it, a BYE ends it, a CANCEL or a failure answer (an authentication challenge
 * aside) ends it unanswered. Copies of one message seen twice (received and sent on) count
 * once; re-INVITEs and other requests inside a call change nothing.
 */
class CallRecorder : public QObject
{
    Q_OBJECT

public:
    explicit CallRecorder(QObject *parent = nullptr);
    ~CallRecorder() override;

    /// Takes copies on 127.0.0.1:`port` (0: a free port); the port, 0 when it cannot.
    quint16 listen(quint16 port);

    /// Reads one SIP message seen at `at`; anything that is not one is ignored.
    void take(const QByteArray &message, const QDateTime &at);

    /// The calls that have ended, oldest first.
    const std::deque<RecordedCall> &finished() const { return m_finished; }
    /// The calls not ended yet.
    const std::map<QString, RecordedCall> &open() const { return m_open; }
    void clear();

private:
    void finish(const QString &callId, int code, const QDateTime &at);

    QUdpSocket *m_socket = nullptr;
    std::map<QString, RecordedCall> m_open;
    std::deque<RecordedCall> m_finished;
};

} // namespace ls
