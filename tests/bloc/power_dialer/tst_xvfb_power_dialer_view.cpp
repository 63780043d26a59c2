// The power dialer's strip on a real X server over the controller the main page's route
// makes: what it shows and which buttons it offers while stopped, waiting, calling, counting
// down, paused and failed; the request to open the call page for the dialled row. The
// screenshots (light and on the dark call page) are kept as test artefacts.

#include "app/app_routes.h"
#include "app/notifications/freedesktop_notifications_manager.h"
#include "bloc/power_dialer/power_dialer_bloc.h"
#include "bloc/power_dialer/power_dialer_routes.h"
#include "repositories/user_repository.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/desktop_peers.h"
#include "support/frame_swaps.h"
#include "support/local_service_fixture.h"
#include "support/test_support.h"
#include "support/voip_harness.h"
#include "ui/painting/styles_qml.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

class TstXvfbPowerDialerView : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    std::unique_ptr<VoipHarness> m_voip;
    std::unique_ptr<RouteScope> m_scope;
    QPointer<PowerDialerBloc> m_dialer;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QList<QPointer<QQuickItem>> m_views;
    /// The number of each call page the dialer asked for on its presentation stream, in order.
    QStringList m_callViews;

    QQuickItem *item(int view, const char *name) const
    {
        return m_views.value(view) ? m_views[view]->findChild<QQuickItem *>(QString::fromLatin1(name))
                                   : nullptr;
    }

    /// "start next pause" for the buttons shown by the first strip.
    QString buttons() const
    {
        QStringList shown;
        for (const char *name : { "powerDialerStart", "powerDialerNext", "powerDialerPause" }) {
            QQuickItem *button = item(0, name);
            if (button && button->isVisible())
                shown << QString::fromLatin1(name).mid(11).toLower();
        }
        return shown.join(u' ');
    }

    QString text(const char *name) const
    {
        QQuickItem *label = item(0, name);
        return label && label->isVisible() ? label->property("text").toString() : QString();
    }

    QQuickItem *strip(bool onDark, qreal y)
    {
        QQmlComponent component(
            m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Telvano/PowerDialer/PowerDialerView.qml")));
        QObject *made = component.createWithInitialProperties(
            { { QStringLiteral("powerDialerBloc"), QVariant::fromValue<QObject *>(m_dialer.data()) },
                { QStringLiteral("voipBloc"), QVariant::fromValue<QObject *>(m_voip->bloc()) },
                { QStringLiteral("onDark"), onDark } });
        if (!made)
            qWarning("%s", qPrintable(component.errorString()));
        auto *view = qobject_cast<QQuickItem *>(made);
        if (!view)
            return nullptr;
        view->setParentItem(m_window->contentItem());
        view->setY(y);
        view->setWidth(m_window->width());
        m_views << view;
        return view;
    }

    void save(const QString &name)
    {
        qv::test::FrameSwaps swapped(m_window.get());
        m_window->requestUpdate();
        swapped.wait(2000);
        QTest::qWait(150);
        const QImage image = m_window->grabWindow();
        QVERIFY(!image.isNull());
        QDir().mkpath(artifactsDir());
        QVERIFY(image.save(QDir(artifactsDir()).filePath(name)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        Styles::loadFonts();
        QVERIFY(m_env.useTemporaryHome());
        QString error;
        QVERIFY2(openDesktopPeers(m_bus, m_notifications, m_service, &error), qPrintable(error));
    }

    void cleanupTestCase() { closeDesktopPeers(m_service); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        UserRepository *users = m_env.context->repository<UserRepository>();
        runTask(users->setUser(users->getUser()->copyWith(
            { .campaignsHasNumbersForPowerDialer = true, .hasAccessToPowerDialer = true })));
        m_voip = std::make_unique<VoipHarness>(*m_env.context);
        m_scope = std::make_unique<RouteScope>(
            m_env.context.get(), std::vector<Provider> { powerDialerBlocProvider(&m_voip->timers) });
        m_dialer = m_scope->get<PowerDialerBloc>();
        m_callViews.clear();
        connect(m_dialer, &BlocBase::presentation, this, [this](const QVariant &event) {
            const auto request = event.value<NavigationRequest>();
            if (event.metaType() == QMetaType::fromType<NavigationRequest>()
                && request.name == AppRoutes::call)
                m_callViews << request.arguments.value(QStringLiteral("number")).toString();
        });
        VoIPEnvironment environment;
        environment.powerDialer = m_dialer;
        m_voip->start(environment);
        m_voip->lineUp();
        m_voip->setSettings([](const Settings &s) {
            return s.copyWith({ .powerDialerSettings
                = s.powerDialerSettings().copyWith({ .timeoutBetweenCalls = QStringLiteral("75") }) });
        });
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(420, 180);
        m_window->setColor(Qt::white);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        Styles::instance().setWindow(m_window.get());
        QVERIFY(strip(false, 10));
    }

    void cleanup()
    {
        qDeleteAll(m_views);
        m_views.clear();
        m_window.reset();
        m_engine.reset();
        m_voip.reset();
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
        m_env.clear();
    }

    void eachSituation()
    {
        const QStringList &callViews = m_callViews;
        QVERIFY(m_views.first()->isVisible());
        QCOMPARE(text("powerDialerTitle"), QStringLiteral("Power Dialer"));
        QCOMPARE(buttons(), QStringLiteral("start"));
        save(QStringLiteral("power-dialer-stopped.png"));

        Json slow { { "delayMs", 800 }, { "times", 1 } };
        QVERIFY(m_service.setFault(QStringLiteral("GET /powerdialer/campaign-rows/staffs/"), slow));
        m_dialer->start(m_voip->bloc());
        QTRY_COMPARE(text("powerDialerTitle"), QStringLiteral("Power Dialer - waiting..."));
        QCOMPARE(buttons(), QString());
        save(QStringLiteral("power-dialer-waiting.png"));

        QTRY_COMPARE(m_voip->agent() ? m_voip->agent()->placedCalls.size() : 0, size_t(1));
        QTRY_COMPARE(buttons(), QStringLiteral("pause"));
        QTRY_COMPARE(callViews.size(), 1);
        QCOMPARE(callViews.first(), QStringLiteral("+493012345678"));

        FakeSipCall *call = m_voip->lastPlaced();
        call->emitReport(SipCallEvent::accepted);
        call->emitReport(SipCallEvent::confirmed);
        call->emitReport(SipCallEvent::ended);
        QTRY_COMPARE(text("powerDialerSubtitle"), QStringLiteral("Next call in: 01:15"));
        QCOMPARE(buttons(), QStringLiteral("next pause"));
        m_voip->timers.advance(1000ms);
        QTRY_COMPARE(text("powerDialerSubtitle"), QStringLiteral("Next call in: 01:14"));
        // the dark form of the call page's app bar, below the light one
        QQuickItem *onDark = strip(true, 90);
        QVERIFY(onDark);
        m_window->setColor(QColor(0x33, 0x33, 0x33));
        save(QStringLiteral("power-dialer-countdown.png"));

        m_dialer->pause();
        QTRY_COMPARE(text("powerDialerTitle"), QStringLiteral("Power Dialer - paused"));
        QCOMPARE(buttons(), QStringLiteral("start"));
        QCOMPARE(text("powerDialerSubtitle"), QString());
        save(QStringLiteral("power-dialer-paused.png"));
        QCOMPARE(callViews.size(), 1);

        Json failing { { "httpStatus", 500 }, { "times", 1 } };
        QVERIFY(m_service.setFault(QStringLiteral("GET /powerdialer/campaign-rows/staffs/"), failing));
        m_dialer->start(m_voip->bloc());
        QTRY_COMPARE(text("powerDialerSubtitle"), QStringLiteral("Unknown error"));
        QCOMPARE(text("powerDialerTitle"), QStringLiteral("Power Dialer"));
        QCOMPARE(buttons(), QStringLiteral("start"));
        save(QStringLiteral("power-dialer-error.png"));
    }

    void noStripWithoutACampaign()
    {
        m_dialer->add(PowerDialerHasNewNumbersEvent { false });
        QTRY_VERIFY(!m_views.first()->isVisible());
        QCOMPARE(m_views.first()->implicitHeight(), 0.0);
    }
};

QTEST_MAIN(TstXvfbPowerDialerView)
#include "tst_xvfb_power_dialer_view.moc"
