/*
 * Builds a whole signed-in application around the local service and gives tests handles to its
 * window, controllers and SIP line. open() works in a fixed order: peers, repositories, user agent
 * factory, sign-in, window, then the wait for the main page; close() takes these down again. The
 * controllers are not stored but looked up in the scene at each call, so they are null until the
 * page exists. Clicks and screenshots first wait for route transitions to settle, and the waits
 * run the event loop with a time limit. The account setters rewrite the stored user and watch that
 * a late refresh does not undo it.
 */
#include "support/main_page_window.h"
#include "support/frame_swaps.h"

#include "support/app_window_launch.h"
#include "support/quick_items.h"

#include "app/app_internet_connection_checker.h"
#include "app/app_routes.h"
#include "bloc/core/core_bloc.h"
#include "bloc/dialer/dialer_bloc.h"
#include "bloc/power_dialer/power_dialer_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "bootstrap/qev_app.h"
#include "repositories/authentication_repository.h"
#include "repositories/sip_ua_repository.h"
#include "repositories/user_repository.h"
#include "support/test_support.h"
#include "ui/painting/styles_qml.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace qv::test {

MainPageWindow::MainPageWindow(QString prefix)
    : m_prefix(std::move(prefix))
{ }

MainPageWindow::~MainPageWindow()
{
    close();
}

bool MainPageWindow::open()
{
    if (!startWindowPeers(m_env, m_pulse, m_service, m_error))
        return false;
    QDir().mkpath(artifactsDir());
    m_env.rebuild();
    // Installed before the sign-in and the start of the application, so that a line made by either
    // already gets its agent from here.
    m_env.context->repository<SIPUARepository>()->setUserAgentFactory(
        [this]() -> std::unique_ptr<SipUserAgent> {
            if (m_userAgentFactory)
                return m_userAgentFactory();
            auto agent = std::make_unique<FakeSipUserAgent>();
            // The caller owns the agent; the list holds QPointers, so agent() turns null when the
            // latest agent is destroyed instead of dangling.
            m_agents << agent.get();
            return agent;
        });
    try {
        if (m_login.isEmpty())
            signInDemoAgent(*m_env.appRepository());
        else
            signInDemoAgent(*m_env.appRepository(), m_login, m_sip);
    } catch (const std::exception &error) {
        m_error = QString::fromUtf8(error.what());
        return false;
    }
    test::LaunchedApp launched;
    const bool shown = test::launchAppWindow(m_env.context.get(), m_service.port(), launched, m_error);
    // Taken over before the result is checked, so that close() also cleans up after a launch that
    // got only part of the way.
    m_app = std::move(launched.app);
    m_engine = launched.engine;
    m_window = launched.window;
    if (!shown)
        return false;
    m_app->start();
    // Both are read from properties of the page, so they become non-null only once the page is in
    // the scene and has its controllers.
    if (!QTest::qWaitFor([this] { return core() && voip(); }, 10000)) {
        m_error = QStringLiteral("the main page did not open: ") + m_app->navigator()->currentName();
        return false;
    }
    // The route list must be exactly "/core": a dialog or page on top would catch the clicks meant
    // for the main page.
    if (!QTest::qWaitFor(
            [this] { return navigator()->names() == QStringList { QStringLiteral("/core") }; }, 5000)) {
        m_error = QStringLiteral("something is open over the main page: ") + navigator()->names().join(' ');
        return false;
    }
    // With a custom factory m_agents stays empty, and the wait below could only run out.
    if (m_userAgentFactory)
        return true;
    return QTest::qWaitFor([this] { return agent() != nullptr; }, 5000);
}

void MainPageWindow::close()
{
    // Closing the authentication is a task that needs the event loop and the application, so it
    // runs before anything is torn down. The service stops last, so it can still answer until
    // then.
    if (m_app)
        runTask(m_app->authentication()->close());
    delete m_engine;
    m_engine = nullptr;
    // Cleared together with the engine, so that item() and the controller getters return null
    // afterwards and do not touch a window that is gone.
    m_window = nullptr;
    m_app.reset();
    m_env.clear();
    m_service.stop();
}

AppNavigator *MainPageWindow::navigator() const
{
    return m_app ? m_app->navigator() : nullptr;
}

// Finds the page by its object name and reads the controller from a QObject property; the cast
// gives null for an unset property or another type. voip(), dialer() and powerDialer() work the
// same way. The false argument admits hidden items, unlike the lookup in item().
CoreBloc *MainPageWindow::core() const
{
    // The main page stays under pushed pages, hidden.
    QQuickItem *page
        = m_window ? findItem(m_window->contentItem(), QStringLiteral("corePage"), false) : nullptr;
    return page ? qobject_cast<CoreBloc *>(page->property("coreBloc").value<QObject *>()) : nullptr;
}

VoIPBloc *MainPageWindow::voip() const
{
    QQuickItem *page
        = m_window ? findItem(m_window->contentItem(), QStringLiteral("corePage"), false) : nullptr;
    return page ? qobject_cast<VoIPBloc *>(page->property("voipBloc").value<QObject *>()) : nullptr;
}

DialerBloc *MainPageWindow::dialer() const
{
    QQuickItem *page
        = m_window ? findItem(m_window->contentItem(), QStringLiteral("corePage"), false) : nullptr;
    return page ? qobject_cast<DialerBloc *>(page->property("dialerBloc").value<QObject *>()) : nullptr;
}

PowerDialerBloc *MainPageWindow::powerDialer() const
{
    QQuickItem *page
        = m_window ? findItem(m_window->contentItem(), QStringLiteral("corePage"), false) : nullptr;
    return page ? qobject_cast<PowerDialerBloc *>(page->property("powerDialerBloc").value<QObject *>())
                : nullptr;
}

void MainPageWindow::lineUp()
{
    // Needs the scriptable agent, so it must follow a successful open() without a custom factory;
    // the same holds for incoming().
    agent()->simulateLineUp();
    QTest::qWait(50);
}

FakeSipCall *MainPageWindow::incoming(const QString &callId, const QString &user)
{
    return agent()->simulateIncomingCallFrom(callId, user);
}

QQuickItem *MainPageWindow::item(const QString &objectName) const
{
    return m_window ? findItem(m_window->contentItem(), objectName, true) : nullptr;
}

QPoint MainPageWindow::point(const QString &objectName, QPointF at) const
{
    QQuickItem *found = item(objectName);
    if (!found)
        return {};
    // A negative x alone selects the centre: in an item of 40 by 20 that is (20, 10), which is
    // then mapped to scene coordinates.
    if (at.x() < 0)
        at = QPointF(found->width() / 2, found->height() / 2);
    return found->mapToScene(at).toPoint();
}

bool MainPageWindow::settle() const
{
    return QTest::qWaitFor([this] { return routesSettled(m_window->contentItem()); }, 5000);
}

bool MainPageWindow::backToMainPage() const
{
    navigator()->popToFirst();
    if (!QTest::qWaitFor([this] { return navigator()->names() == QStringList { AppRoutes::core }; }, 5000))
        return false;
    // The result is dropped on purpose of the return value: true means that the main page stands
    // alone, even if the transition has not settled within its limit.
    settle();
    return true;
}

bool MainPageWindow::click(const QString &objectName) const
{
    // Settling comes first so that the position computed below is still right when the press
    // arrives.
    settle();
    // point() gives (0, 0) for a missing item, so without this check the click would land in the
    // window's corner and still count as done.
    if (!item(objectName))
        return false;
    QTest::mouseClick(m_window, Qt::LeftButton, {}, point(objectName));
    return true;
}

bool MainPageWindow::openSettingsMenu() const
{
    constexpr int wait = 10000;
    if (!backToMainPage() || !click(QStringLiteral("coreUserAvatar")))
        return false;
    // The drawer slides in from the left: its rows are tapped once it is all in.
    if (!QTest::qWaitFor(
            [this] {
                QQuickItem *row = item(QStringLiteral("settingsRow"));
                // While the drawer is partly outside, the row's left edge has a negative scene x,
                // for example -40, and a tap at its centre could miss.
                return row && row->mapToScene(QPointF(0, 0)).x() >= 0;
            },
            wait))
        return false;
    QTest::qWait(100);
    if (!click(QStringLiteral("settingsRow")))
        return false;
    return QTest::qWaitFor([this] { return navigator()->currentName() == AppRoutes::settings; }, wait)
        && settle();
}

QImage MainPageWindow::grab(const QString &name)
{
    settle();
    // Set up before the update is requested, so that the frame this causes cannot be missed. The
    // wait for it ends after 2 s at the latest, and the window is grabbed either way.
    qv::test::FrameSwaps swapped(m_window);
    m_window->requestUpdate();
    swapped.wait(2000);
    QTest::qWait(150);
    QImage image = m_window->grabWindow();
    // A null image is not saved but is still returned, so the caller can test for it.
    if (!image.isNull())
        image.save(QDir(artifactsDir()).filePath(QStringLiteral("%1-%2.png").arg(m_prefix, name)));
    return image;
}

QColor MainPageWindow::pixel(const QImage &image, QPoint at) const
{
    // The grabbed image is in device pixels while `at` is in scene units: at a ratio of 2, the
    // point (10, 20) is read at (20, 40).
    return image.pixelColor((QPointF(at) * m_window->devicePixelRatio()).toPoint());
}

void MainPageWindow::resize(int width, int height)
{
    m_window->resize(width, height);
    // The window system applies the new size later, so the scene's width is polled. Running out of
    // time gives a warning and does not fail the test.
    if (!QTest::qWaitFor([this, width] { return m_window->contentItem()->width() == width; }, 2000))
        qWarning("resize: the scene did not follow in 2 s");
    QTest::qWait(100);
}

bool MainPageWindow::near(const QColor &a, QRgb b, int tolerance)
{
    // Each channel is compared by itself and alpha is ignored: with a tolerance of 10, a red of
    // 200 matches 210 but not 211.
    const QColor c = QColor::fromRgb(b);
    return std::abs(a.red() - c.red()) <= tolerance && std::abs(a.green() - c.green()) <= tolerance
        && std::abs(a.blue() - c.blue()) <= tolerance;
}

void MainPageWindow::setCrmIntegration(bool exists)
{
    // The service's answer is replaced only when the integration is turned off; with `exists` true
    // just the stored user is written.
    holdAccountValue("crmIntegrationExists", exists, !exists);
}

void MainPageWindow::turnOffWrapUpTime()
{
    holdAccountValue("wrapup_time", Json(nullptr), true);
}

void MainPageWindow::holdAccountValue(const char *key, const Json &value, bool serviceToo)
{
    UserRepository *users = m_env.context->repository<UserRepository>();
    // A failed QVERIFY returns from this function only, so the caller goes on after the failure
    // has been recorded.
    QVERIFY(users->getUser());
    // The user is changed by way of its JSON form, so `key` must be one that both toJson() and
    // fromJson() handle.
    Json json = users->getUser()->toJson();
    json[key] = value;
    if (serviceToo)
        QVERIFY(m_service.setFault(
            QStringLiteral("qevApplicationGetSips"), Json { { "result", Json::array({ json }) } }));
    const User wanted = User::fromJson(json);
    runTask(users->setUser(wanted));
    // The account refresh the main page sent as it opened, answered before the fault above,
    // may land after this and store the service's value: the value is written again until it
    // has held for a second (bounded).
    QDeadlineTimer deadline(5000);
    // Measures the time since the last write. If a refresh overwrites the value at 600 ms, it is
    // written again and the second starts anew, so the loop ends at about 1600 ms; the deadline
    // stops it after 5 s.
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 1000 && !deadline.hasExpired()) {
        QTest::qWait(50);
        // A missing key reads as null here, so the null of turnOffWrapUpTime() also matches a user
        // whose JSON leaves the key out.
        if (users->getUser() && users->getUser()->toJson().value(key, Json()) == value)
            continue;
        runTask(users->setUser(wanted));
        held.restart();
    }
}

QString MainPageWindow::snackText() const
{
    QList<QQuickItem *> pending { m_window->contentItem() };
    // Walks the scene breadth first, with the list growing as children are appended, which is why
    // it goes by index. The upper bound keeps the walk finite.
    for (qsizetype i = 0; i < pending.size() && i < 100000; ++i) {
        QQuickItem *item = pending.at(i);
        if (item->objectName() == u"qvSnackBarHost") {
            // A host that shows nothing does not end the search, as another host further on may
            // have a message.
            if (auto *shown = qvariant_cast<QQuickItem *>(item->property("shown")))
                return shown->property("message").toString();
        }
        pending << item->childItems();
    }
    return {};
}

} // namespace qv::test
