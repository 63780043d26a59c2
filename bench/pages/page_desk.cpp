/*
 * Drives the application's own window for benchmarks and measures when its frames are swapped.
 * PageDesk brings up the test services, puts a fake SIP agent behind the phone line, launches the
 * window and signs a demo agent in; FrameClock stamps swaps and turns a moment or a condition into
 * the first frame after it. startAtSignIn() must succeed before signIn(), which uses the clock and
 * window it made. The swap list is shared with the render thread under a mutex.
 */
#include "page_desk.h"

#include "app/app_internet_connection_checker.h"
#include "app/app_routes.h"
#include "bloc/voip/voip_bloc.h"
#include "bootstrap/qev_app.h"
#include "models/user.h"
#include "repositories/authentication_repository.h"
#include "repositories/sip_ua_repository.h"
#include "support/app_window_launch.h"
#include "support/quick_items.h"
#include "ui/painting/styles_qml.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

namespace qv::bench {

using test::findItem;
using test::routesSettled;

FrameClock::FrameClock(QQuickWindow *window)
    : m_window(window)
{
    m_clock.start();
    // Stamped where the frame is swapped: the render thread when there is one.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            // The time is read before the lock is taken, so waiting for a reader of the list does
            // not make the stamp late.
            const double at = now();
            QMutexLocker lock(&m_lock);
            m_swaps << at;
        },
        Qt::DirectConnection);
}

QList<double> FrameClock::swapsBetween(double from, double to) const
{
    QMutexLocker lock(&m_lock);
    QList<double> swaps;
    for (const double at : m_swaps) {
        if (at >= from && at <= to)
            swaps << at;
    }
    return swaps;
}

double FrameClock::now() const
{
    return double(m_clock.nsecsElapsed()) / 1e6;
}

std::optional<double> FrameClock::frameAfter(double since, int timeoutMs)
{
    // Walks the stamps from the newest back to the oldest one still later than since. With swaps
    // at 10, 26 and 42 and since 20, 42 is passed over because 26 is also later, and 26 is
    // returned because 10 is not.
    const auto found = [this, since]() -> std::optional<double> {
        QMutexLocker lock(&m_lock);
        for (auto it = m_swaps.crbegin(); it != m_swaps.crend() && *it > since; ++it)
            if (std::next(it) == m_swaps.crend() || *std::next(it) <= since)
                return *it;
        return std::nullopt;
    };
    m_window->requestUpdate();
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Queued, because the swap may be signalled from the render thread and the loop must be quit
    // on its own. The constructor's direct connection is older, so the stamp is in the list before
    // this quit is posted.
    const auto connection = QObject::connect(
        m_window, &QQuickWindow::frameSwapped, &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    deadline.start(timeoutMs);
    std::optional<double> frame = found();
    while (!frame && deadline.isActive()) {
        loop.exec();
        frame = found();
    }
    QObject::disconnect(connection);
    return frame;
}

std::optional<double> FrameClock::frameWhen(const std::function<bool()> &condition, int timeoutMs)
{
    // Checked as each frame is prepared on this thread, before the scene is handed on.
    std::optional<double> seen;
    const auto connection = QObject::connect(m_window, &QQuickWindow::afterAnimating, this, [&] {
        if (!seen && condition())
            seen = now();
    });
    QElapsedTimer waited;
    waited.start();
    if (condition())
        seen = now();
    while (!seen && waited.elapsed() < timeoutMs) {
        m_window->requestUpdate();
        QTest::qWait(1);
        // A renderer that prepares frames elsewhere: the next frame after now holds it.
        if (!seen && condition())
            seen = now();
    }
    // The lambda holds references to locals, so it must be disconnected before they go.
    QObject::disconnect(connection);
    if (!seen)
        return std::nullopt;
    // At least a second is left for the swap: with a limit of 10000 and 9800 ms spent, 1000 is
    // passed rather than 200, so the call can outlast timeoutMs.
    return frameAfter(*seen, int(std::max<qint64>(1000, timeoutMs - waited.elapsed())));
}

PageDesk::PageDesk() = default;

// Closes the session while the service still runs. The clock goes before the engine, since it
// keeps a raw pointer to the window, and the service stops last. After a start that failed early,
// m_app and m_engine are null, which these steps allow.
PageDesk::~PageDesk()
{
    if (m_app)
        test::runTask(m_app->authentication()->close());
    m_clock.reset();
    delete m_engine;
    m_app.reset();
    m_env.clear();
    m_service.stop();
}

bool PageDesk::startAtSignIn()
{
    if (!test::startWindowPeers(m_env, m_pulse, m_service, m_error))
        return false;
    m_env.rebuild();
    // Set before the launch, so that the application's phone line gets the fake. Whoever calls the
    // factory owns the agent; m_agents only watches it, and agent() returns the newest.
    m_env.context->repository<SIPUARepository>()->setUserAgentFactory(
        [this]() -> std::unique_ptr<SipUserAgent> {
            auto agent = std::make_unique<FakeSipUserAgent>();
            m_agents << agent.get();
            return agent;
        });
    test::LaunchedApp launched;
    const quint16 probed = m_internetReachable ? m_service.port() : test::closedPort();
    const bool shown = test::launchAppWindow(m_env.context.get(), probed, launched, m_error);
    m_app = std::move(launched.app);
    m_engine = launched.engine;
    m_window = launched.window;
    if (!shown)
        return false;
    m_clock = std::make_unique<FrameClock>(m_window);
    m_app->start();
    if (!waitFor([this] { return item(QStringLiteral("loginForm")) != nullptr; }, 10000)) {
        m_error = QStringLiteral("the sign-in page did not open: ") + m_app->navigator()->currentName();
        return false;
    }
    return settle();
}

bool PageDesk::signIn(double *authorised, double *firstFrame)
{
    AuthenticationRepository &repository = *m_env.appRepository();
    try {
        // What the sign-in page asks before the agent's choice of account ...
        const QString login = QStringLiteral("agent");
        const QString password = QStringLiteral("telvano-demo");
        const auto accounts = test::runTask(repository.login(login, password, LoginType::credentials));
        if (m_account >= accounts.size() || accounts[m_account].sipForQev().isEmpty()) {
            m_error = QStringLiteral("the demo agent has no account %1 with a SIP login").arg(m_account);
            return false;
        }
        const Account &account = accounts[m_account];
        const QString sip = m_account == 0 ? QStringLiteral("1001") : account.sipForQev().first();
        // The account picker shows; the agent reads it and taps.
        QTest::qWait(m_accountChoiceMs);
        const QString sipPassword = test::runTask(repository.authSips(
            login, password, { sip }, LoginType::credentials, account.id(), account.veskId()));
        const User user = User::fromAccount(account, AppStatus(), login, password, sipPassword, sip,
            std::nullopt, std::nullopt, LoginType::credentials);
        // ... and the choice itself: the user stored, the status that opens the main page.
        const double start = m_clock->now();
        if (authorised)
            *authorised = start;
        // Not waited for yet: frameWhen() runs the event loop in which it goes on, so the page can
        // be caught in the frame where it first appears. runTask() then finishes it, before a
        // missing frame is reported.
        auto authorisation = repository.authorization(user, accounts);
        const auto frame = m_clock->frameWhen([this] { return item(QStringLiteral("corePage")) != nullptr; });
        test::runTask(std::move(authorisation));
        if (!frame) {
            m_error = QStringLiteral("the main page did not open: ") + m_app->navigator()->currentName();
            return false;
        }
        if (firstFrame)
            *firstFrame = *frame;
    } catch (const std::exception &error) {
        m_error = QString::fromUtf8(error.what());
        return false;
    }
    if (!waitFor([this] { return voip() != nullptr && agent() != nullptr; }, 10000)) {
        m_error = QStringLiteral("the main page has no line");
        return false;
    }
    return settle();
}

AppNavigator *PageDesk::navigator() const
{
    return m_app ? m_app->navigator() : nullptr;
}

VoIPBloc *PageDesk::voip() const
{
    QQuickItem *page = anyItem(QStringLiteral("corePage"));
    return page ? qobject_cast<VoIPBloc *>(page->property("voipBloc").value<QObject *>()) : nullptr;
}

QQuickItem *PageDesk::item(const QString &objectName) const
{
    return m_window ? findItem(m_window->contentItem(), objectName, true) : nullptr;
}

QQuickItem *PageDesk::anyItem(const QString &objectName) const
{
    return m_window ? findItem(m_window->contentItem(), objectName, false) : nullptr;
}

QPoint PageDesk::centre(const QString &objectName) const
{
    // An unscaled item 200 wide and 40 high at scene (110, 300) gives (210, 320); a missing one
    // gives (0, 0).
    QQuickItem *found = item(objectName);
    return found ? found->mapToScene(QPointF(found->width() / 2, found->height() / 2)).toPoint() : QPoint();
}

bool PageDesk::settle(int timeoutMs) const
{
    return waitFor([this] { return routesSettled(m_window->contentItem()); }, timeoutMs);
}

bool PageDesk::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

void PageDesk::lineUp()
{
    // Needs a live agent, which a successful signIn() has waited for; the pause lets queued
    // reactions to the change run.
    agent()->simulateLineUp();
    QTest::qWait(50);
}

FakeSipCall *PageDesk::incoming(const QString &callId, const QString &user)
{
    return agent()->simulateIncomingCallFrom(callId, user);
}

} // namespace qv::bench
