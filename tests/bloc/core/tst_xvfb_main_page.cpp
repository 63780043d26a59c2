// The main page on a real X server, signed in against the local service with the scriptable
// user agent on the line: the tabs, the avatar and the drawer, the banners, the dialogs that
// follow the controller (lost connection, close confirmation, update) and the call bars,
// with screenshots at the three width classes and pixel checks of the fixed colours.
#include "app/app_routes.h"
#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "support/main_page_window.h"
#include "support/quick_items.h"
#include "ui/indicators/stepped_spinner.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kGreen = 0xFF4BAE50;
constexpr QRgb kPbx = 0xFFCC561E;
constexpr QRgb kRinging = 0xFF2F80ED;
constexpr QRgb kTalking = 0xFF59B75C;

/// What in the window keeps running: visible items (spinners) and animations of their own
/// whose "running" is true. An animation a Behavior or a Transition drives keeps its
/// "running" as it was set, so those are judged by the frames drawn instead.
void collectRunning(QObject *object, QStringList &running)
{
    const QByteArray type = object->metaObject()->className();
    if (type.contains("Behavior") || type.contains("Transition"))
        return;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item && !item->isVisible())
        return;
    // A stepped spinner asks for a few frames a second only: its rate is measured apart.
    if (object->metaObject()->indexOfProperty("running") >= 0 && object->property("running").toBool()
        && !type.contains("Timer") && !type.contains("SteppedSpinner"))
        running << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(type), object->objectName());
    for (QObject *child : object->children())
        collectRunning(child, running);
    if (item) {
        for (QQuickItem *child : item->childItems()) {
            if (child->parent() != item)
                collectRunning(child, running);
        }
    }
}

} // namespace

class TstXvfbMainPage : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("main-page") };

    QString title() const
    {
        QQuickItem *label = m_app.item(QStringLiteral("coreTitle"));
        return label ? label->property("text").toString() : QString();
    }

    QStringList routes() const { return m_app.navigator()->names(); }

    /// The chat page's compiled types the main page holds (null until the dialogue list shows).
    QObject *chatPageTypes() const
    {
        QQuickItem *fragment = m_app.item(QStringLiteral("coreNavigationFragment"));
        return fragment ? fragment->property("chatPageTypes").value<QObject *>() : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
    }

    void cleanupTestCase() { m_app.close(); }

    // Signed in, the dial pad's tab is current; each bar item shows its tab and names the
    // app bar; the avatar wears the green ring of the online status while registered.
    void tabsFollowTheBar_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("view");
        QTest::newRow("messengers") << 0 << "Messengers"
                                    << "tabMessengers";
        QTest::newRow("history") << 1 << "Call History"
                                 << "tabCallHistory";
        QTest::newRow("dialer") << 2 << "Dialer"
                                << "tabDialer";
        QTest::newRow("clients on site") << 3 << "Clients on site"
                                         << "tabClientsOnSite";
        QTest::newRow("contact book") << 4 << "Contact book"
                                      << "tabContactBook";
    }

    void tabsFollowTheBar()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(QString, view);
        if (index == 0) {
            QCOMPARE(m_app.core()->state().navigationIndex, 2);
            QCOMPARE(this->title(), QStringLiteral("Dialer"));
            // An agent who has not opened the dialogue list holds no chat page types.
            QVERIFY(!chatPageTypes());
        }
        QVERIFY(m_app.click(QStringLiteral("navItem%1").arg(index)));
        QTRY_COMPARE(m_app.core()->state().navigationIndex, index);
        QTRY_COMPARE(this->title(), title);
        QTRY_VERIFY(m_app.item(view));
        if (index == 0) {
            // The list shown, the chat page's types are compiled before the first tap on a
            // dialogue.
            QVERIFY(chatPageTypes());
            QTRY_COMPARE(chatPageTypes()->property("status").toInt(), int(QQmlComponent::Ready));
        }
        const QImage image = m_app.grab(QStringLiteral("tab-%1").arg(index));
        QVERIFY2(MainPageWindow::near(m_app.pixel(image, QPoint(m_app.window()->width() - 4, 150)), kWhite),
            "the page is white");
        QQuickItem *ring = m_app.item(QStringLiteral("avatarRing"));
        QVERIFY(ring);
        QVERIFY2(
            MainPageWindow::near(m_app.pixel(image, ring->mapToScene(QPointF(1, 20)).toPoint()), kGreen, 40),
            "the avatar's ring is green");
        QVERIFY(m_app.item(QStringLiteral("avatarBadge")));
        QVERIFY(!m_app.item(QStringLiteral("avatarSpinner")));
    }

    void widthClasses_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 360;
        QTest::newRow("medium") << 600;
        QTest::newRow("wide") << 1100;
    }

    void widthClasses()
    {
        QFETCH(int, width);
        m_app.resize(width, 760);
        QVERIFY(m_app.click(QStringLiteral("navItem2")));
        const QImage image = m_app.grab(QStringLiteral("width-%1").arg(width));
        QQuickItem *bar = m_app.item(QStringLiteral("coreNavigationBar"));
        QVERIFY(bar);
        QCOMPARE(bar->width(), double(width));
        // The dial pad fills the tab on a white page.
        QVERIFY(m_app.item(QStringLiteral("tabDialer")));
        QVERIFY(MainPageWindow::near(m_app.pixel(image, QPoint(4, 200)), kWhite));
        m_app.resize(420, 760);
    }

    // The PBX banner follows the transport and the internet; without the transport the avatar
    // spins instead of wearing its ring.
    void pbxBannerFollowsTheLine()
    {
        QVERIFY(!m_app.item(QStringLiteral("pbxBanner")));
        m_app.agent()->emitRegistration(SipRegistrationState::failed, 503);
        m_app.agent()->emitTransport(SipTransportState::disconnected);
        QTRY_VERIFY(m_app.item(QStringLiteral("pbxBanner")));
        QTRY_VERIFY(m_app.item(QStringLiteral("avatarSpinner")));
        QVERIFY(!m_app.item(QStringLiteral("avatarBadge")));
        const QImage image = m_app.grab(QStringLiteral("banner-pbx"));
        QVERIFY2(MainPageWindow::near(
                     m_app.pixel(image, m_app.point(QStringLiteral("pbxBanner"), QPointF(3, 3))), kPbx),
            "the PBX banner's colour");
        m_app.lineUp();
        QTRY_VERIFY(!m_app.item(QStringLiteral("avatarSpinner")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("pbxBanner")), 5000);
    }

    // The internet gone: the PBX banner and the lost-connection dialog. Its return closes
    // the dialog only, never the route above it (here the call page).
    void internetBackClosesOnlyTheLostConnectionDialog()
    {
        m_app.core()->onInternetOffline();
        QTRY_VERIFY(m_app.item(QStringLiteral("lostConnectionDialog")));
        QTRY_VERIFY(m_app.item(QStringLiteral("pbxBanner")));
        QCOMPARE(routes(), (QStringList { AppRoutes::core, "LostConnectionDialog" }));
        m_app.grab(QStringLiteral("dialog-lost-connection"));
        // A tap beside it does not close it.
        QTest::mouseClick(m_app.window(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(200);
        QVERIFY(m_app.item(QStringLiteral("lostConnectionDialog")));

        m_app.navigator()->push(QStringLiteral("CallView"));
        QTRY_VERIFY(m_app.item(QStringLiteral("callView")));
        m_app.core()->onInternetOnline();
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
        QTest::qWait(200);
        QCOMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
        m_app.navigator()->popToFirst();
        QTRY_VERIFY(m_app.item(QStringLiteral("corePage")));
    }

    // The internet away (and the line with it): the lost-connection dialog and the app bar
    // say that the connection is sought with spinners that turn in steps, together, a few
    // frames a second, however long the internet stays away; nothing else keeps running.
    void offlineSpinnersTurnInSteps()
    {
        m_app.agent()->emitRegistration(SipRegistrationState::failed, 503);
        m_app.agent()->emitTransport(SipTransportState::disconnected);
        m_app.core()->onInternetOffline();
        QTRY_VERIFY(m_app.item(QStringLiteral("lostConnectionDialog")));
        QTRY_VERIFY(m_app.item(QStringLiteral("pbxBanner")));
        QQuickItem *retrying = m_app.item(QStringLiteral("lostConnectionRetrying"));
        QVERIFY(retrying);
        auto *dialogSpinner
            = qobject_cast<SteppedSpinner *>(findItem(retrying, QStringLiteral("loadingSteps"), true));
        auto *avatarSpinner = qobject_cast<SteppedSpinner *>(m_app.item(QStringLiteral("avatarSpinner")));
        QVERIFY(dialogSpinner);
        QVERIFY(avatarSpinner);
        QVERIFY(dialogSpinner->isStepping());
        QVERIFY(avatarSpinner->isStepping());
        // The dialog's and the banners' own fades end (the last banner to go takes 2 s).
        QTest::qWait(2500);
        QStringList running;
        collectRunning(m_app.window()->contentItem(), running);
        QVERIFY2(running.isEmpty(), qPrintable(running.join(QStringLiteral(", "))));
        int frames = 0;
        QSet<int> steps;
        const QMetaObject::Connection counting = connect(
            m_app.window(), &QQuickWindow::frameSwapped, this,
            [&] {
                ++frames;
                steps.insert(avatarSpinner->step());
            },
            Qt::DirectConnection);
        QTest::qWait(2000);
        disconnect(counting);
        // It turns, one frame a step for both spinners.
        const int stepsIn2s = 2000 / SteppedSpinner::stepMs;
        QVERIFY2(frames >= stepsIn2s - 1, qPrintable(QString::number(frames)));
        QVERIFY2(frames <= stepsIn2s + 2, qPrintable(QString::number(frames)));
        QVERIFY2(steps.size() >= stepsIn2s - 1, qPrintable(QString::number(steps.size())));
        QCOMPARE(dialogSpinner->step(), avatarSpinner->step());
        m_app.grab(QStringLiteral("offline-spinners"));

        m_app.lineUp();
        m_app.core()->onInternetOnline();
        QTRY_COMPARE(routes(), QStringList { AppRoutes::core });
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("pbxBanner")), 5000);
        // Registered again: the app bar's spinner is gone and no longer steps.
        QTRY_VERIFY(!m_app.item(QStringLiteral("avatarSpinner")));
        QVERIFY(!avatarSpinner->isStepping());
    }

    // The close button of the dialog cancels a pending close of the window.
    void lostConnectionCloseButton()
    {
        m_app.core()->onInternetOffline();
        QTRY_VERIFY(m_app.item(QStringLiteral("lostConnectionClose")));
        QTest::qWait(300);
        QVERIFY(m_app.click(QStringLiteral("lostConnectionClose")));
        QTRY_COMPARE(routes(), QStringList { AppRoutes::core });
        // Not opened again while the internet stays away.
        QTest::qWait(200);
        QCOMPARE(routes(), QStringList { AppRoutes::core });
        m_app.core()->onInternetOnline();
        QTRY_VERIFY(m_app.core()->state().isInternetAvailable);
        QCOMPARE(routes(), QStringList { AppRoutes::core });
    }

    // The window's close button asks first; "No" cancels and the dialog goes.
    void closeConfirmation()
    {
        m_app.core()->onWindowClose();
        QTRY_VERIFY(m_app.core()->state().closeWindows);
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CloseAppDialog" }));
        QTRY_VERIFY(m_app.item(QStringLiteral("closeAppDialog")));
        m_app.grab(QStringLiteral("dialog-close"));
        QTest::qWait(300);
        QVERIFY(m_app.click(QStringLiteral("closeAppNo")));
        QTRY_VERIFY(!m_app.core()->state().closeWindows);
        QTRY_COMPARE(routes(), QStringList { AppRoutes::core });
    }

    // The internet returns while the close confirmation is open under the lost-connection
    // dialog: the confirmation is cancelled and closed, then the dialog closes.
    void internetBackCancelsTheCloseConfirmation()
    {
        m_app.core()->onWindowClose();
        QTRY_VERIFY(m_app.item(QStringLiteral("closeAppDialog")));
        m_app.core()->onInternetOffline();
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CloseAppDialog", "LostConnectionDialog" }));
        m_app.core()->onInternetOnline();
        QTRY_COMPARE(routes(), QStringList { AppRoutes::core });
        QVERIFY(!m_app.core()->state().closeWindows);
    }

    // The avatar opens the drawer with the agent's card and the status menu; "Online" is
    // selected.
    void drawerShowsTheAgentAndTheStatusMenu()
    {
        QVERIFY(m_app.click(QStringLiteral("coreUserAvatar")));
        QTRY_VERIFY(m_app.item(QStringLiteral("drawerProfile")));
        QTRY_VERIFY(m_app.item(QStringLiteral("statusRow0")));
        QTest::qWait(400);
        QVERIFY(m_app.item(QStringLiteral("statusRow0"))->property("selected").toBool());
        QVERIFY(!m_app.item(QStringLiteral("drawerName"))->property("text").toString().isEmpty());
        QTRY_VERIFY(m_app.item(QStringLiteral("statusRow3"))->isEnabled());
        m_app.grab(QStringLiteral("drawer"));
        QVERIFY(m_app.click(QStringLiteral("statusRow0")));
        QTRY_VERIFY(!m_app.item(QStringLiteral("drawerProfile")));
    }

    // A call ringing in: the blue bar of the call being set up, and the call page opens once
    // by itself; back on the main page the bar answers it.
    void callBarsFollowTheCalls()
    {
        FakeSipCall *call = m_app.incoming(QStringLiteral("bar-1"), QStringLiteral("380501234567"));
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
        QTRY_VERIFY(!m_app.voip()->state().isAutoRouteToCallView);
        m_app.navigator()->popToFirst();
        QTRY_VERIFY(m_app.item(QStringLiteral("callingCallBar")));
        // Right under the app bar, 60 high, once the page's return has settled.
        QQuickItem *bar = m_app.item(QStringLiteral("callingCallBar"));
        QTRY_COMPARE(bar->mapToScene(QPointF(0, 0)).y(), m_app.item(QStringLiteral("coreAppBar"))->height());
        QCOMPARE(bar->height(), 60.0);
        const QImage ringing = m_app.grab(QStringLiteral("bar-ringing"));
        QVERIFY(MainPageWindow::near(
            m_app.pixel(ringing, m_app.point(QStringLiteral("callingCallBar"), QPointF(4, 4))), kRinging));
        QVERIFY(m_app.click(QStringLiteral("callingCallPickUp")));
        QTRY_COMPARE(call->answerCount, 1);
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
        call->emitReport(SipCallEvent::confirmed);
        m_app.navigator()->popToFirst();
        QTRY_VERIFY(m_app.item(QStringLiteral("activeCallBar")));
        const QImage talking = m_app.grab(QStringLiteral("bar-talking"));
        QVERIFY(MainPageWindow::near(
            m_app.pixel(talking, m_app.point(QStringLiteral("activeCallBar"), QPointF(4, 4))), kTalking));
        // Across a wide window the round button and the talk time stay inside the bar.
        const QSize narrow = m_app.window()->size();
        m_app.window()->resize(1200, 780);
        QTRY_COMPARE(m_app.item(QStringLiteral("activeCallBar"))->width(), 1200.0);
        const auto inBar = [&](const QString &name) {
            QQuickItem *bar = m_app.item(QStringLiteral("activeCallBar"));
            QQuickItem *item = m_app.item(name);
            const QRectF box = item->mapRectToItem(bar, QRectF(0, 0, item->width(), item->height()));
            return QRectF(0, 0, bar->width(), bar->height()).contains(box);
        };
        QTRY_VERIFY(inBar(QStringLiteral("activeCallHangUp")));
        QVERIFY(inBar(QStringLiteral("activeCallTime")));
        m_app.grab(QStringLiteral("bar-talking-wide"));
        m_app.window()->resize(narrow);
        QTRY_COMPARE(m_app.item(QStringLiteral("activeCallBar"))->width(), double(narrow.width()));
        QVERIFY(m_app.click(QStringLiteral("activeCallHangUp")));
        QTRY_VERIFY(!call->terminations.isEmpty());
        call->emitReport(SipCallEvent::ended, 200, SipOriginator::local);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("activeCallBar")), 5000);
    }
};

QTEST_MAIN(TstXvfbMainPage)
#include "tst_xvfb_main_page.moc"
