/*
 * Brings a service up at most once at a time, using two flags as the guard.
 */
#include "app/app.h"

#include "app/app_logs.h"

#include <QSysInfo>

namespace qv {

App::App(QObject *parent)
    : QObject(parent)
{ }

App::~App() = default;

QCoro::Task<> App::ensureInitialized()
{
    if (!isPlatformCompliant()) {
        log.w(this,
            QStringLiteral("ensureInitialized: is not current platform (%1) compliant")
                .arg(currentPlatformName()));
        co_return;
    }
    if (m_isInitialized || m_isInitializing)
        co_return;
    // Raised before the co_await, because another caller can enter while initialization() is
    // suspended.
    m_isInitializing = true;
    try {
        const bool ok = co_await initialization();
        m_isInitialized = ok;
        m_isInitializing = false;
    } catch (...) {
        // Without this reset, one failure would make later calls return early at the guard.
        m_isInitializing = false;
        throw;
    }
}

QCoro::Task<> App::dispose()
{
    m_isInitialized = false;
    co_return;
}

QString currentPlatformName()
{
    return QSysInfo::kernelType();
}

} // namespace qv
