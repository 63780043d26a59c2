#pragma once

#include "app/app.h"

#include <QPointer>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

/// The lifecycle states of the application, in the toolkit's order.
enum class AppLifecycleState { detached, resumed, inactive, hidden, paused };

/// The name of a state ("resumed", ...).
QString appLifecycleStateName(AppLifecycleState state);

/// The callbacks of one lifecycle listener; a state goes to the callback of its name.
struct AppLifecycleListener
{
    std::function<void()> onDetached;
    std::function<void()> onResumed;
    std::function<void()> onInactive;
    std::function<void()> onHidden;
    std::function<void()> onPaused;
};

/// The process's resident memory in bytes: now and at its peak.
struct ResidentMemory
{
    qint64 current = 0;
    qint64 peak = 0;
};

/// Reads VmRSS and VmHWM from a /proc status file; throws std::runtime_error when it cannot.
ResidentMemory readResidentMemory(const QString &statusPath = QStringLiteral("/proc/self/status"));

/**
 * @brief Passes the application's lifecycle states to registered listeners (global
 * `appLifecycle`).
 *
 * States come from Qt: the application state (active, inactive, hidden, suspended) and the
 * visibility of the main window once attachWindow() was called (a hidden or minimised window
 * is hidden; a shown one follows the application state). Listeners are called in the order
 * they were added, each call guarded on its own.
 */
class AppLifecycle : public App
{
    Q_OBJECT

public:
    static AppLifecycle &instance();

    void addListener(std::shared_ptr<AppLifecycleListener> listener);
    void removeListener(const std::shared_ptr<AppLifecycleListener> &listener);
    int listenerCount() const { return int(m_listeners.size()); }

    /// True when the current state is resumed.
    bool isResumed() const;
    AppLifecycleState currentState() const { return m_state; }

    /// Follows the visibility of the main window too.
    void attachWindow(QWindow *window);

    void didChangeAppLifecycleState(AppLifecycleState state);
    void didChangeMetrics();
    void didChangeAccessibilityFeatures();
    void didHaveMemoryPressure();

    /// The /proc status file read by didHaveMemoryPressure (tests point it elsewhere).
    void setMemoryStatusPath(const QString &path) { m_memoryStatusPath = path; }

protected:
    QCoro::Task<bool> initialization() override;

private:
    AppLifecycle();
    AppLifecycleState stateFromQt() const;
    void deliverCurrent();

    std::vector<std::shared_ptr<AppLifecycleListener>> m_listeners;
    QPointer<QWindow> m_window;
    AppLifecycleState m_state = AppLifecycleState::resumed;
    bool m_delivering = false;
    bool m_observing = false;
    QString m_memoryStatusPath = QStringLiteral("/proc/self/status");
};

/// The program's lifecycle observer.
inline AppLifecycle &appLifecycle = AppLifecycle::instance();

} // namespace qv
