/*
 * Answers the call screen operations on the desktop, where each one logs a warning with the
 * arguments it was given and finishes at once. A caller that awaits one therefore goes on without
 * delay, and isPlatformCompliant() answers false.
 */
#include "app/mobile_call_screen/app_mobile_call_screen.h"

#include "app/app_logs.h"

namespace qv {

UnsupportedMobileCallScreen &UnsupportedMobileCallScreen::instance()
{
    // Made on first use and never deleted, so references to it stay valid while other static
    // objects are destroyed at exit.
    static auto *screen = new UnsupportedMobileCallScreen;
    return *screen;
}

bool UnsupportedMobileCallScreen::isPlatformCompliant() const
{
    log.w(this, QStringLiteral("isPlatformCompliant"));
    return false;
}

QCoro::Task<> UnsupportedMobileCallScreen::startCall(
    QString nativeCallId, QString callId, QString number, QString name)
{
    log.w(this,
        QStringLiteral("startCall nativeCallId:") + nativeCallId + QStringLiteral(" callId:") + callId
            + QStringLiteral(" number:") + number + QStringLiteral(" name:") + name);
    // The co_return makes this a coroutine, so the caller gets a finished task to await although
    // nothing here suspends.
    co_return;
}

QCoro::Task<> UnsupportedMobileCallScreen::acceptIncomingCall(QString callId, QString number)
{
    log.w(
        this, QStringLiteral("acceptIncomingCall  callId:") + callId + QStringLiteral(", number:") + number);
    co_return;
}

QCoro::Task<> UnsupportedMobileCallScreen::rejectIncomingCall(QString callId)
{
    log.w(this, QStringLiteral("rejectIncomingCall callId:") + callId);
    co_return;
}

QCoro::Task<> UnsupportedMobileCallScreen::endCall(QString callId)
{
    log.w(this, QStringLiteral("endCall callId:") + callId);
    co_return;
}

QCoro::Task<> UnsupportedMobileCallScreen::endAllCalls()
{
    log.w(this, QStringLiteral("endAllCalls"));
    co_return;
}

QCoro::Task<> UnsupportedMobileCallScreen::setMuted(QString callId, bool shouldMute)
{
    log.w(this,
        QStringLiteral("setMuted callId:") + callId + QStringLiteral(" shouldMute:")
            + (shouldMute ? QStringLiteral("true") : QStringLiteral("false")));
    co_return;
}

} // namespace qv
