#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

namespace qv {

/**
 * @brief Base of every app-wide service.
 *
 * A service is a process-wide singleton created at its first use. It is brought up by
 * ensureInitialized(), which runs initialization() once, and only where the service's
 * platform is supported; dispose() returns it to the not-initialised state.
 */
class App : public QObject
{
    Q_OBJECT

public:
    explicit App(QObject *parent = nullptr);
    ~App() override;

    bool isInitialized() const { return m_isInitialized; }
    bool isInitializing() const { return m_isInitializing; }

    /// False where the service does nothing on this platform.
    virtual bool isPlatformCompliant() const { return true; }

    /**
     * Runs initialization() unless the service is already initialised or initialising
     * (a second caller does not wait for a running initialisation). An error thrown by
     * initialization() reaches the caller; a later call then tries again, as it does
     * after a false result.
     */
    QCoro::Task<> ensureInitialized();

    virtual QCoro::Task<> dispose();

protected:
    virtual QCoro::Task<bool> initialization() = 0;

private:
    bool m_isInitialized = false;
    bool m_isInitializing = false;
};

/// The name of the platform as services report it.
QString currentPlatformName();

} // namespace qv
