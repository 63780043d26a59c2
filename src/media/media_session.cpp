#include "media/media_session.h"

#include "app/app_logs.h"

#include <QTimer>

#include <chrono>

namespace qv {

namespace {

constexpr auto kTransportFailureGrace = std::chrono::milliseconds(2000);

} // namespace

void MediaSession::failAfterGrace(const QString &reason)
{
    // A peer that hangs up closes its transport before its BYE can arrive, and the transport
    // here may fail at once: the BYE comes within the grace and the call ends as the peer
    // ended it. A peer gone for good still fails the call.
    QTimer::singleShot(kTransportFailureGrace, this, [this, reason] { fail(reason); });
}

void MediaSession::fail(const QString &reason)
{
    if (m_closed || m_failed)
        return;
    m_failed = true;
    log.w(this, QStringLiteral("media failed"), LogError(reason));
    Q_EMIT failed(reason);
}

} // namespace qv
