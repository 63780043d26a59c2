#pragma once

// Desktop stand-in for the mobile editions' system call screen (CallKit, ConnectionService).

#include "app/app.h"

#include <QString>

#include <functional>

namespace qv {

/// Listener of the system call screen (mobile editions only).
struct AppMobileCallScreenListener
{
    std::function<void(const QString &callId)> onAccept;
    std::function<void(const QString &callId)> onDecline;
};

/// The system call screen of the mobile editions; on the desktop a placeholder.
class AppMobileCallScreen : public App
{
    Q_OBJECT

public:
    virtual QCoro::Task<> startCall(QString nativeCallId, QString callId, QString number, QString name) = 0;
    virtual QCoro::Task<> acceptIncomingCall(QString callId, QString number) = 0;
    virtual QCoro::Task<> rejectIncomingCall(QString callId) = 0;
    virtual QCoro::Task<> endCall(QString callId) = 0;
    virtual QCoro::Task<> endAllCalls() = 0;
    virtual QCoro::Task<> setMuted(QString callId, bool shouldMute) = 0;

protected:
    using App::App;
};

/// The desktop's placeholder: every operation warns with its name and does nothing.
class UnsupportedMobileCallScreen : public AppMobileCallScreen
{
    Q_OBJECT

public:
    static UnsupportedMobileCallScreen &instance();

    bool isPlatformCompliant() const override;
    QCoro::Task<> startCall(QString nativeCallId, QString callId, QString number, QString name) override;
    QCoro::Task<> acceptIncomingCall(QString callId, QString number) override;
    QCoro::Task<> rejectIncomingCall(QString callId) override;
    QCoro::Task<> endCall(QString callId) override;
    QCoro::Task<> endAllCalls() override;
    QCoro::Task<> setMuted(QString callId, bool shouldMute) override;

protected:
    QCoro::Task<bool> initialization() override { co_return false; }

private:
    UnsupportedMobileCallScreen() = default;
};

inline AppMobileCallScreen &appMobileCallScreen = UnsupportedMobileCallScreen::instance();

} // namespace qv
