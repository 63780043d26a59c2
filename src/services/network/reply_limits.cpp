/*
 * Ends a network reply that takes too long or grows too large. The reply's own signals drive one
 * idle timer, which changes from the connect limit to the receive limit with the first sign of
 * progress, and a second timer holds the overall deadline. Whichever limit passes first is
 * recorded, both timers stop and the reply is aborted; the finish of the reply stops them as well.
 */
#include "services/network/reply_limits.h"

#include <QNetworkReply>
#include <QTimer>

namespace qv {

ReplyLimitWatch *ReplyLimitWatch::watch(QNetworkReply *reply, ReplyLimits limits)
{
    return new ReplyLimitWatch(reply, limits);
}

ReplyLimitWatch::ReplyLimitWatch(QNetworkReply *reply, ReplyLimits limits)
    : QObject(reply)
    , m_reply(reply)
    , m_limits(limits)
    , m_idle(new QTimer(this))
    , m_deadline(new QTimer(this))
{
    m_idle->setSingleShot(true);
    // Which limit passed is decided when the timer fires, because the same timer serves both
    // phases.
    connect(
        m_idle, &QTimer::timeout, this, [this] { abandon(m_receiving ? Passed::receive : Passed::connect); });
    connect(reply, &QNetworkReply::requestSent, this, &ReplyLimitWatch::receiving);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        receiving();
        const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (m_limits.maxSize >= 0 && announced.isValid() && announced.toLongLong() > m_limits.maxSize)
            abandon(Passed::size);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        receiving();
        if (m_limits.maxSize >= 0 && m_reply->bytesAvailable() > m_limits.maxSize)
            abandon(Passed::size);
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) { m_sent = sent; });
    connect(reply, &QNetworkReply::downloadProgress, this,
        [this](qint64 received, qint64) { m_received = received; });
    connect(reply, &QNetworkReply::finished, this, &ReplyLimitWatch::stop);
    m_idle->start(m_limits.connect);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &ReplyLimitWatch::onDeadline);
    m_started.start();
    m_deadline->start(m_limits.total);
}

std::chrono::milliseconds ReplyLimitWatch::allowedTime() const
{
    if (m_limits.floorRate <= 0)
        return m_limits.total;
    // With a total of 90000 ms and a floor rate of 1000 bytes per second, 30000 bytes moved give
    // 90000 + 30000 = 120000 ms. Multiplying before dividing keeps the fractions of a second.
    return m_limits.total + std::chrono::milliseconds((m_sent + m_received) * 1000 / m_limits.floorRate);
}

void ReplyLimitWatch::onDeadline()
{
    // Looked at only when the deadline so far has come: the bytes moved meanwhile may have
    // earned the exchange more time.
    const auto left = allowedTime() - std::chrono::milliseconds(m_started.elapsed());
    if (left > std::chrono::milliseconds(0)) {
        m_deadline->start(left);
        return;
    }
    abandon(Passed::deadline);
}

void ReplyLimitWatch::receiving()
{
    m_receiving = true;
    // Once a limit has passed, late signals of the reply must not start the idle timer again.
    if (!m_abandoned)
        m_idle->start(m_limits.receive);
}

void ReplyLimitWatch::abandon(Passed limit)
{
    // The first limit is kept and set before the abort, since abort() makes the reply emit
    // finished() and a handler may ask for the reason there.
    if (!m_abandoned)
        m_abandoned = limit;
    stop();
    m_reply->abort();
}

void ReplyLimitWatch::stop()
{
    m_idle->stop();
    m_deadline->stop();
}

QString ReplyLimitWatch::reason() const
{
    if (!m_abandoned)
        return {};
    switch (*m_abandoned) {
    case Passed::connect:
        return QStringLiteral("not connected within %1 ms").arg(m_limits.connect.count());
    case Passed::receive:
        return QStringLiteral("no byte of the answer for %1 ms").arg(m_limits.receive.count());
    case Passed::size:
        return QStringLiteral("the answer is larger than %1 bytes").arg(m_limits.maxSize);
    case Passed::deadline:
        if (m_limits.floorRate > 0)
            return QStringLiteral("no whole answer within %1 ms (%2 bytes moved)")
                .arg(allowedTime().count())
                .arg(m_sent + m_received);
        return QStringLiteral("no whole answer within %1 ms").arg(m_limits.total.count());
    }
    return {};
}

} // namespace qv
