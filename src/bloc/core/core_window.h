#pragma once

#include "bloc/bloc/bloc.h"
#include "bloc/core/core_events.h"
#include "bloc/core/core_unit_host.h"
#include "bloc/voip/voip_port.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

class ApplicationSettings;
class SettingsRepository;
class TimerHandle;
class TimerSource;
class VersionRepository;

/**
 * @brief The main window as the main page drives it: its size (saved to the cloud a moment
 * after the last resize), the application settings it shows, the close button with its
 * confirmation (the application ends once no call is left and every call is hung up on the
 * wire; a termination signal skips the question), and the periodic check for a newer version
 * (a blocking one puts the agent on do-not-disturb).
 *
 * Its slice of the main page's state is `screenSize`, `lang`, `closeWindows`,
 * `confirmedCloseWindows`, `newVersionSeverity` and `lastCheckVersionTime`.
 */
class CoreWindow : public QObject
{
    Q_OBJECT

public:
    /// What the unit hands back to the controller.
    using Request = std::variant<CoreScreenSizeChangedEvent, CoreSaveSettingsToCloudEvent, CloseAppEvent,
        ConfirmCloseAppEvent, CheckVersionEvent, NewerVersionIsAvailableEvent, UserSetAppStatusCoreEvent>;
    using Host = CoreUnitHost<Request>;
    using Out = Emitter<CoreState>;

    struct Collaborators
    {
        SettingsRepository *settings = nullptr;
        TimerSource *timers = nullptr;
        VersionRepository *version = nullptr; ///< optional: no version check
        VoIPPort voip {}; ///< optional: no call holds the close back
        std::function<std::optional<QSize>()> windowSize;
        /// Hands the window size to the application settings.
        std::function<void(QSize)> updateAppSize; ///< optional
        std::function<void(const ApplicationSettings &)> setupWindow;
        /// Ends the application (no call is left).
        std::function<void()> closeApplication;
    };

    static constexpr std::chrono::seconds versionCheckInterval { 14400 };
    static constexpr std::chrono::seconds versionCheckDelay { 1 };
    static constexpr std::chrono::seconds resizeSaveDelay { 300 };
    /// From the confirmed close (or the termination signal) to the end of the application at
    /// the latest: the calls leave the list, then their hang-ups and the removal of the
    /// registration are waited for on the wire; what is not done by then is logged.
    static constexpr std::chrono::milliseconds quitBound { 2000 };

    CoreWindow(Collaborators collaborators, Host host);
    ~CoreWindow() override;

    /// Arms the periodic version check.
    void start();
    /// Drops the pending timers (the controller closes).
    void stop();

    // The window's news.
    void resized();
    void closeRequested();
    /// Ends every call, then marks the close as confirmed; starts the `quitBound`.
    void confirmClose();
    /// Once the close is confirmed and no call is left: waits (within `quitBound`) until the
    /// telephony has hung every call up on the wire and removed the registration, then ends
    /// the application.
    void closeWhenNoCallIsLeft();
    /// A termination signal: nobody is there to answer the question. Ends every call and
    /// closes as a confirmed close does.
    void quitWithoutAsking();

    // The handlers of the unit's events.
    void screenSizeChanged(CoreScreenSizeChangedEvent event, Out out);
    void applyAppSettings(ApplyAppSettingsEvent event, Out out);
    QCoro::Task<> saveSettingsToCloud(CoreSaveSettingsToCloudEvent event, Out out);
    QCoro::Task<> checkVersion(CheckVersionEvent event, Out out);
    void newerVersion(NewerVersionIsAvailableEvent event, Out out);
    void closeApp(CloseAppEvent event, Out out);
    void cancelCloseApp(CancelCloseAppEvent event, Out out);
    void confirmCloseApp(ConfirmCloseAppEvent event, Out out);

    bool isResizeSavePending() const;

Q_SIGNALS:
    /// The settings were saved to the cloud (asked with the result shown) or were not.
    void saveSettingsToCloudDone(bool success);

private:
    QDateTime now() const;
    /// Hangs up on the wire with what is left of `quitBound`, logs what could not be ended,
    /// and ends the application.
    QCoro::Task<> hangUpThenClose();

    Collaborators m_c;
    Host m_host;
    std::unique_ptr<TimerHandle> m_versionTimer;
    std::unique_ptr<TimerHandle> m_resizeTimer;
    std::unique_ptr<TimerHandle> m_quitTimer;
    /// When the close was confirmed (the clock's milliseconds; absent before).
    std::optional<qint64> m_closeConfirmedAtMs;
    bool m_applicationClosed = false;
};

} // namespace qv
