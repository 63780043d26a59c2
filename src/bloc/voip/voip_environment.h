#pragma once

#include "models/calls/power_dialer.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace qv {

class AppDeepLinking;
class AppNotificationsManager;
class AppPlayer;
class TimerSource;
class VoIPBloc;

/**
 * @brief What the telephony controller asks of the power dialer and tells it. The power
 * dialer's controller provides it; until it is there the telephony controller works without.
 */
class VoIPPowerDialer
{
public:
    /// The dialer as the hand-off of an ended call reads it.
    struct Snapshot
    {
        bool hasAccess = false;
        bool hasNumbers = false;
        bool isStarted = false;
        bool isPaused = false;
        /// The row being called or just called, when there is one.
        std::optional<PowerDialer> row;
    };

    virtual ~VoIPPowerDialer() = default;

    /// The dialer runs: started, not paused, with access and numbers (true while it loads).
    virtual bool isPowerDialerStarted() const = 0;
    /// The dialer's loaded state; throws while it loads or is in its error state.
    virtual Snapshot snapshot() const = 0;
    /// Pause the dialer (an incoming call rings or is taken, the agent's own call talks).
    virtual void setPause() = 0;
    /// Fetch and dial the next row at once (after a failed dialer call).
    virtual void start(VoIPBloc *voip) = 0;
    /// A dialer call ended normally: count down to the next row.
    virtual void callEnded(VoIPBloc *voip) = 0;
    /// Acknowledge the row's call to the service.
    virtual void sendCallStatus(PowerDialerCallCompletionStatus status) = 0;
};

/**
 * @brief Tells the telephony controller when the contact book has been loaded (the
 * contact-book controller's loaded states), so calls from colleagues get their names.
 */
class VoIPContactBookStates
{
public:
    virtual ~VoIPContactBookStates() = default;
    /// Calls `onLoaded` for every loaded state from now on, on `receiver`'s thread, until
    /// the connection is broken or `receiver` goes.
    virtual QMetaObject::Connection subscribeLoaded(QObject *receiver, std::function<void()> onLoaded) = 0;
};

/**
 * @brief The desktop services, clock and sound player the telephony controller uses.
 *
 * The application gives its own (application()); tests replace the clock and the player.
 * The power dialer and the contact book are optional (null: none yet).
 */
struct VoIPEnvironment
{
    AppNotificationsManager *notifications = nullptr;
    /// Shows and raises the main window.
    std::function<void()> showWindow;
    AppDeepLinking *deepLinking = nullptr;
    TimerSource *timers = nullptr;
    /// The call-sound player with the ringtone volume (0 to 100).
    std::function<std::unique_ptr<AppPlayer>(int volume)> makePlayer;
    VoIPPowerDialer *powerDialer = nullptr;
    VoIPContactBookStates *contactBook = nullptr;
    /// The service's SIP domain ("Referred-By" of attended transfers).
    QString sipDomain;

    /// The application's services: appNotify, appWindowManager, appDeepLinking, the system
    /// clock, the call-sound player and the configured SIP realm as the SIP domain.
    static VoIPEnvironment application();
    /// This environment with every service it leaves out taken from application().
    VoIPEnvironment withDefaults() const;
};

} // namespace qv
