#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkReply;
class QTimer;

namespace qv {

/// The time and size limits of one HTTP exchange.
struct ReplyLimits
{
    /// Until the request is on the wire (connection and TLS handshake included).
    std::chrono::milliseconds connect { 20000 };
    /// Once the request is sent, no byte of the answer for this long ends the exchange (an
    /// idle time: a slow answer that keeps coming is waited for).
    std::chrono::milliseconds receive { 60000 };
    /// However steadily its answer comes, the exchange ends this long after it started: an
    /// answer that trickles a byte at a time never passes the idle time-out. With a floor rate
    /// the deadline is this base plus the time the bytes moved so far (sent and received)
    /// take at that rate.
    std::chrono::milliseconds total { 90000 };
    /// The largest answer accepted (announced or received); negative: no limit.
    qint64 maxSize = -1;
    /// Bytes per second that earn an exchange more time beyond `total`: one that keeps moving
    /// at least this fast always finishes, a slower one ends (0: the deadline stays `total`).
    qint64 floorRate = 0;
};

/**
 * @brief Holds one network reply to its ReplyLimits: the connect time-out runs until the
 * request is sent, then the receive time-out runs afresh whenever bytes arrive, and the
 * overall deadline runs from the start whatever comes (growing with the bytes moved when the
 * limits give a floor rate). A limit that passes aborts the reply
 * (which then finishes with an error) and is kept as the reason.
 *
 *   auto *limits = ReplyLimitWatch::watch(reply, { .total = 60s });
 *   ... the reply finishes ...
 *   if (limits->abandoned()) ... limits->reason() says which limit passed ...
 *
 * The watch is the reply's child: it lives and dies with it, on the reply's thread.
 */
class ReplyLimitWatch : public QObject
{
    Q_OBJECT

public:
    /// The limit that ended an exchange.
    enum class Passed {
        connect, ///< the request was not on the wire in time
        receive, ///< no byte of the answer came for the idle time
        deadline, ///< the whole exchange outlasted its deadline
        size, ///< the answer outgrew the size limit
    };

    static ReplyLimitWatch *watch(QNetworkReply *reply, ReplyLimits limits);

    /// Which limit ended the exchange, if one did.
    std::optional<Passed> abandoned() const { return m_abandoned; }
    /// The passed limit in words for the log ("no whole answer within 90000 ms"); empty when none.
    QString reason() const;
    /// No limit is watched any more (the reply has finished).
    void stop();

private:
    ReplyLimitWatch(QNetworkReply *reply, ReplyLimits limits);
    void abandon(Passed limit);
    void receiving();
    void onDeadline();
    /// The deadline as far as the bytes moved so far earn it, from the start.
    std::chrono::milliseconds allowedTime() const;

    QNetworkReply *m_reply;
    ReplyLimits m_limits;
    QTimer *m_idle;
    QTimer *m_deadline;
    QElapsedTimer m_started;
    qint64 m_sent = 0;
    qint64 m_received = 0;
    bool m_receiving = false;
    std::optional<Passed> m_abandoned;
};

} // namespace qv
