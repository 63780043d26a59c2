/*
 * Turns Qt's application state and the main window's visibility into one lifecycle state and calls
 * the matching callback of the registered listeners. Signals from both sources lead to
 * deliverCurrent(), which works out the state afresh and passes it on only if it differs from the
 * stored one; didChangeAppLifecycleState() can also be called directly and then delivers without
 * that comparison. initialization() connects the application and attachWindow() the window, in
 * either order. On memory pressure, the process's resident memory is read from a status file and
 * logged.
 */
#include "app/app_lifecycle.h"

#include "app/app_logs.h"
#include "services/helpers/size_helper.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <stdexcept>

namespace qv {

QString appLifecycleStateName(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::detached:
        return QStringLiteral("detached");
    case AppLifecycleState::resumed:
        return QStringLiteral("resumed");
    case AppLifecycleState::inactive:
        return QStringLiteral("inactive");
    case AppLifecycleState::hidden:
        return QStringLiteral("hidden");
    case AppLifecycleState::paused:
        return QStringLiteral("paused");
    }
    // Reached only by a value outside the enumeration. Without a default case a compiler can warn
    // when a new state has no name.
    return {};
}

ResidentMemory readResidentMemory(const QString &statusPath)
{
    QFile file(statusPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + statusPath.toStdString());
    // Files under /proc report a size of 0; readAll() then reads on until the end.
    const QString text = QString::fromLatin1(file.readAll());
    auto field = [&text](const char *name) -> qint64 {
        // The multiline option lets ^ match at each line start. "VmRSS:   5120 kB" captures 5120,
        // which is returned as 5120 * 1024 = 5242880 bytes.
        const QRegularExpression pattern(QStringLiteral("^%1:\\s*(\\d+)\\s*kB").arg(QLatin1String(name)),
            QRegularExpression::MultilineOption);
        const auto match = pattern.match(text);
        if (!match.hasMatch())
            throw std::runtime_error(std::string("no ") + name + " in the status file");
        return match.captured(1).toLongLong() * 1024;
    };
    // Braces evaluate from left to right, so when both fields are missing the exception names
    // VmRSS.
    return { field("VmRSS"), field("VmHWM") };
}

AppLifecycle &AppLifecycle::instance()
{
    static auto *lifecycle = new AppLifecycle;
    return *lifecycle;
}

AppLifecycle::AppLifecycle() = default;

QCoro::Task<bool> AppLifecycle::initialization()
{
    log.d(this, QStringLiteral("initialization"));
    // A repeated initialization must not connect the signals again.
    if (!m_observing) {
        m_observing = true;
        // The cast gives null without a GUI application; the state then stays at its initial
        // value, resumed, until something else changes it.
        if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            // Taken over silently: listeners hear of the next change, not of the state at
            // start-up.
            m_state = stateFromQt();
            connect(gui, &QGuiApplication::applicationStateChanged, this, [this] { deliverCurrent(); });
            connect(gui, &QGuiApplication::screenAdded, this, [this] { didChangeMetrics(); });
            connect(gui, &QGuiApplication::screenRemoved, this, [this] { didChangeMetrics(); });
        }
    }
    co_return true;
}

void AppLifecycle::attachWindow(QWindow *window)
{
    // Drops the previous window's connection, so that its visibility no longer triggers a
    // delivery. The QPointer is null if that window was destroyed meanwhile.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (window)
        connect(window, &QWindow::visibilityChanged, this, [this] { deliverCurrent(); });
    // A window that is already hidden counts from now on.
    if (m_observing)
        deliverCurrent();
}

AppLifecycleState AppLifecycle::stateFromQt() const
{
    // The window comes before the application state: a minimised window means hidden even while Qt
    // calls the application active.
    if (m_window
        && (m_window->visibility() == QWindow::Hidden || m_window->visibility() == QWindow::Minimized))
        return AppLifecycleState::hidden;
    switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::resumed;
}

void AppLifecycle::deliverCurrent()
{
    const AppLifecycleState state = stateFromQt();
    // Minimising can change both the visibility and the application state. The first signal gives
    // hidden; the second gives hidden again, as the window is looked at first, and is dropped
    // here.
    if (state != m_state)
        didChangeAppLifecycleState(state);
}

void AppLifecycle::addListener(std::shared_ptr<AppLifecycleListener> listener)
{
    log.d(this, QStringLiteral("addListener"));
    if (!listener)
        return;
    // The delivery loop walks m_listeners itself, and a push_back could move its elements under
    // the loop. The refused listener is not kept for later.
    if (m_delivering) {
        log.e(this, QStringLiteral("addListener"),
            LogError("listeners cannot change while a state is delivered"));
        return;
    }
    m_listeners.push_back(std::move(listener));
}

void AppLifecycle::removeListener(const std::shared_ptr<AppLifecycleListener> &listener)
{
    log.d(this, QStringLiteral("removeListener"));
    if (!listener)
        return;
    // A refused removal leaves the listener registered, so the caller has to repeat it after the
    // delivery.
    if (m_delivering) {
        log.e(this, QStringLiteral("removeListener"),
            LogError("listeners cannot change while a state is delivered"));
        return;
    }
    std::erase(m_listeners, listener);
}

bool AppLifecycle::isResumed() const
{
    return m_state == AppLifecycleState::resumed;
}

void AppLifecycle::didChangeAppLifecycleState(AppLifecycleState state)
{
    log.d(this,
        QStringLiteral("didChangeAppLifecycleState: state:") + QStringLiteral("AppLifecycleState.")
            + appLifecycleStateName(state));
    // Stored before the callbacks run, so isResumed() and currentState() already give the new
    // state inside them.
    m_state = state;
    // Indexed by the state's number, so the order must match the enumeration: paused is 4 and
    // gives "onPaused".
    static const char *callbackNames[] = { "onDetached", "onResumed", "onInactive", "onHidden", "onPaused" };
    const char *name = callbackNames[int(state)];
    m_delivering = true;
    for (const auto &listener : m_listeners) {
        const std::function<void()> *callback = nullptr;
        switch (state) {
        case AppLifecycleState::detached:
            callback = &listener->onDetached;
            break;
        case AppLifecycleState::resumed:
            callback = &listener->onResumed;
            break;
        case AppLifecycleState::inactive:
            callback = &listener->onInactive;
            break;
        case AppLifecycleState::hidden:
            callback = &listener->onHidden;
            break;
        case AppLifecycleState::paused:
            callback = &listener->onPaused;
            break;
        }
        // Catching per listener lets the remaining ones be called and the loop reach the line that
        // clears m_delivering.
        try {
            if (!*callback)
                throw std::runtime_error(std::string(name) + " is not set");
            (*callback)();
        } catch (const std::exception &error) {
            log.e(this, QString::fromLatin1(name), LogError::withStack(error));
        } catch (...) {
            log.e(this, QString::fromLatin1(name),
                LogError(QStringLiteral("unknown error"), currentStackTrace()));
        }
    }
    m_delivering = false;
}

void AppLifecycle::didChangeMetrics()
{
    log.d(this, QStringLiteral("didChangeMetrics"));
}

void AppLifecycle::didChangeAccessibilityFeatures()
{
    log.d(this, QStringLiteral("didChangeAccessibilityFeatures"));
}

void AppLifecycle::didHaveMemoryPressure()
{
    try {
        // A status file that cannot be read, or lacks a field, throws; the handler below turns
        // that into a log line, and the caller sees no failure.
        const ResidentMemory memory = readResidentMemory(m_memoryStatusPath);
        log.d(this,
            QStringLiteral("didHaveMemoryPressure: currentRSS=%1 (%2 bytes), maxRSS=%3 (%4 bytes)")
                .arg(SizeHelper::readableSize(memory.current))
                .arg(memory.current)
                .arg(SizeHelper::readableSize(memory.peak))
                .arg(memory.peak));
    } catch (const std::exception &error) {
        log.e(this, QStringLiteral("didHaveMemoryPressure: failed to get memory stats"),
            LogError::withStack(error));
    }
}

} // namespace qv
