/*
 * Applies the size limits, options and close rules to a single window that is created elsewhere.
 * setupWindowSize() parks the options in m_pending, and applyPending() uses them up at once if a
 * window is attached, or else when attachWindow() brings one. eventFilter() turns a close into
 * closeRequested() while m_preventClose is set; m_closing exempts the closes that close() itself
 * asks for. Options given before initialization are dropped, not parked.
 */
#include "app/app_window_manager.h"
#include "app/software_layer_effects.h"

#include "app/app_logs.h"

#include <QEvent>

namespace qv {

AppWindowManager &AppWindowManager::instance()
{
    static auto *manager = new AppWindowManager;
    return *manager;
}

AppWindowManager::AppWindowManager() = default;

QCoro::Task<bool> AppWindowManager::initialization()
{
    log.d(this, QStringLiteral("initialization"));
    if (m_window) {
        // The fixed-size hint contradicts a window that may be resized between the two limits.
        m_window->setFlag(Qt::MSWindowsFixedSizeDialogHint, false);
        m_window->setMinimumSize(minimumSize);
        m_window->setMaximumSize(maximumSize);
    }
    co_return true;
}

QCoro::Task<> AppWindowManager::dispose()
{
    // Options still waiting for a window must not be applied to one attached after the service has
    // been disposed of.
    m_pending.reset();
    co_await App::dispose();
}

void AppWindowManager::attachWindow(QQuickWindow *window)
{
    // Attaching the same window again would repeat the connections below, and each size change
    // would then be reported twice.
    if (m_window == window)
        return;
    if (m_window) {
        // The old window lives on by itself; without this its size changes would still emit
        // resized(), with the new window's size.
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (!window)
        return;
    window->installEventFilter(this);
    // The effects object is added only under the software renderer, and only to a window that has
    // no such child yet.
    if (SoftwareLayerEffects::softwareRenderer() && !window->findChild<SoftwareLayerEffects *>())
        new SoftwareLayerEffects(window);
    window->setMinimumSize(minimumSize);
    window->setMaximumSize(maximumSize);
    // Width and height are announced separately, so a resize that changes both emits resized()
    // twice.
    connect(window, &QWindow::widthChanged, this, [this] {
        if (m_window)
            Q_EMIT resized(m_window->size());
    });
    connect(window, &QWindow::heightChanged, this, [this] {
        if (m_window)
            Q_EMIT resized(m_window->size());
    });
    if (isInitialized() && m_pending)
        applyPending();
}

void AppWindowManager::setupWindowSize(const ApplicationSettings &settings)
{
    log.d(this, QStringLiteral("setupWindowSize"));
    if (!isInitialized())
        return;
    // A later call replaces options that are still waiting; only the newest set is applied.
    m_pending = settings;
    if (m_window)
        applyPending();
}

void AppWindowManager::applyPending()
{
    if (!m_window || !m_pending)
        return;
    // Copied and cleared before the window is touched, so each set of options is applied once,
    // even if the calls below lead back here.
    const ApplicationSettings settings = *m_pending;
    m_pending.reset();
    // The size is meant for a normal window, so a full-screen, maximized or minimized one is
    // restored first.
    if (m_window->visibility() == QWindow::FullScreen || m_window->visibility() == QWindow::Maximized
        || m_window->visibility() == QWindow::Minimized)
        m_window->showNormal();
    // Raised to the minimum, then cut to the maximum: settings of 1000 x 500 become 1000 x 568 and
    // then 600 x 568.
    const QSize size = QSize(qRound(settings.appWidth()), qRound(settings.appHeight()))
                           .expandedTo(minimumSize)
                           .boundedTo(maximumSize);
    m_window->resize(size);
    m_window->setMinimumSize(minimumSize);
    m_window->setMaximumSize(maximumSize);
    m_window->setFlag(Qt::WindowStaysOnTopHint, settings.alwaysOnTop());
    m_window->setTitle(title());
    m_window->show();
    m_window->requestActivate();
}

void AppWindowManager::show()
{
    log.d(this, QStringLiteral("show"));
    if (!isInitialized() || !m_window)
        return;
    if (m_window->visibility() == QWindow::Minimized || m_window->visibility() == QWindow::Hidden)
        m_window->showNormal();
    else
        m_window->show();
    // Showing a window that is already visible doesn't bring it forward; raising and activating
    // ask the window system for that.
    m_window->raise();
    m_window->requestActivate();
}

void AppWindowManager::close()
{
    log.d(this, QStringLiteral("close"));
    if (!isInitialized() || !m_window)
        return;
    // A Close event that arrives during this call finds m_closing set and passes the filter, so
    // the program can close its window even while interception is on.
    m_closing = true;
    m_window->close();
    m_closing = false;
}

std::optional<QSize> AppWindowManager::getSize() const
{
    log.d(this, QStringLiteral("getSize"));
    if (!isInitialized() || !m_window)
        return std::nullopt;
    return m_window->size();
}

void AppWindowManager::setPreventClose(bool isPreventClose)
{
    log.d(this,
        QStringLiteral("setPreventClose: isPreventClose:") + (isPreventClose ? u"true"_qs : u"false"_qs));
    if (!isInitialized())
        return;
    // Kept in the service and not in the window, so it needs no window and also holds for one
    // attached later.
    m_preventClose = isPreventClose;
}

void AppWindowManager::setAlwaysOnTop(bool isAlwaysOnTop)
{
    log.d(
        this, QStringLiteral("setAlwaysOnTop: isAlwaysOnTop:") + (isAlwaysOnTop ? u"true"_qs : u"false"_qs));
    if (!isInitialized() || !m_window)
        return;
    m_window->setFlag(Qt::WindowStaysOnTopHint, isAlwaysOnTop);
}

bool AppWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type goes first: while the window is destroyed its filters still see
    // events, and reading the QQuickWindow pointer then would cast an object that is no
    // longer one.
    if (event->type() == QEvent::Close && m_preventClose && !m_closing && watched == m_window) {
        // Ignoring the event tells the window system that the window stays open, and returning
        // true keeps the event from the window itself.
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return App::eventFilter(watched, event);
}

} // namespace qv
