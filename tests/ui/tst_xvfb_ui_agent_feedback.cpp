// What the kit shows the agent in the running application on a real X server: no snack bar
// covers a live call's action bar (the hang-up button stays red and tappable), whichever host
// shows it (the call page's own notice, a controller's notice of another call's wrap-up, the
// window's alert); Tab marks the control it moved the focus to, and a mouse press takes the
// mark away; Escape in the chat's emoji panel closes the panel, not the chat.
#include "app/app_routes.h"
#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "support/main_page_window.h"
#include "support/quick_items.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr QRgb kHangUp = 0xFFB3261E;
constexpr QRgb kFocusMark = 0xFF4BAE50;
constexpr int kWait = 10000;

} // namespace

class TstXvfbUiAgentFeedback : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("agent-feedback") };
    QList<QPointer<FakeSipCall>> m_calls;

    QStringList routes() const { return m_app.navigator()->names(); }

    /// The snack bar on screen in front, or null.
    QQuickItem *shownBar() const
    {
        for (QQuickItem *host :
            findShownItems(m_app.window()->contentItem(), QStringLiteral("qvSnackBarHost"))) {
            if (auto *bar = qvariant_cast<QQuickItem *>(host->property("shown")); bar && bar->isVisible())
                return bar;
        }
        return nullptr;
    }

    void hideSnackBars()
    {
        QList<QQuickItem *> pending { m_app.window()->contentItem() };
        for (qsizetype i = 0; i < pending.size() && i < 100000; ++i) {
            if (pending.at(i)->objectName() == u"qvSnackBarHost")
                QMetaObject::invokeMethod(pending.at(i), "hide");
            pending << pending.at(i)->childItems();
        }
    }

    /// A call from `user` rings in and is answered on the call page.
    FakeSipCall *talk(const QString &callId, const QString &user)
    {
        FakeSipCall *call = m_app.incoming(callId, user);
        m_calls << call;
        if (!QTest::qWaitFor([this] { return m_app.item(QStringLiteral("action_Pick up call")); }, kWait))
            return nullptr;
        QTest::qWait(100);
        m_app.click(QStringLiteral("action_Pick up call"));
        if (!QTest::qWaitFor([call] { return call->answerCount > 0; }, kWait))
            return nullptr;
        call->emitReport(SipCallEvent::confirmed);
        if (!QTest::qWaitFor([this] { return m_app.item(QStringLiteral("action_Mute")); }, kWait))
            return nullptr;
        return call;
    }

    /// Ends every call this test made and waits for the call page to close.
    void endCalls()
    {
        for (const QPointer<FakeSipCall> &call : std::as_const(m_calls)) {
            if (call)
                call->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
        }
        m_calls.clear();
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, kWait);
        hideSnackBars();
        m_app.core()->setAppStatus(AppStatus::onlineStatus());
        QTRY_VERIFY_WITH_TIMEOUT(m_app.core()->state().appStatus == AppStatus::onlineStatus(), kWait);
    }

    /// The snack bar shown now lies above the call's action bar, and the hang-up button is
    /// drawn in its red under the pointer's reach.
    void checkTheBarIsClear(const QString &shot)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shownBar(), kWait);
        QVERIFY(m_app.settle());
        QQuickItem *bar = shownBar();
        QQuickItem *actions = m_app.item(QStringLiteral("callActionsMenu"));
        QVERIFY(actions);
        const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        const QRectF actionsRect = actions->mapRectToScene(QRectF(0, 0, actions->width(), actions->height()));
        QVERIFY2(barRect.bottom() <= actionsRect.top() + 0.5,
            qPrintable(QStringLiteral("the snack bar reaches %1, the action bar starts at %2")
                           .arg(barRect.bottom())
                           .arg(actionsRect.top())));
        const QImage image = m_app.grab(shot);
        const QColor hangUp
            = m_app.pixel(image, m_app.point(QStringLiteral("action_Hangup call"), QPointF(8, 30)));
        QVERIFY2(MainPageWindow::near(hangUp, kHangUp, 30), qPrintable(hangUp.name()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
        m_app.resize(420, 760);
        m_app.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_app.window()));
    }

    void cleanupTestCase() { m_app.close(); }

    void init()
    {
        QVERIFY(m_app.backToMainPage());
        hideSnackBars();
    }

    void cleanup()
    {
        if (!m_calls.isEmpty())
            endCalls();
    }

    // The first call ends while a second one rings: the wrap-up's notice, shown by the main
    // page's controller on the page in front, stands above the ringing call's hang-up.
    void anotherCallsWrapUpLeavesTheBarClear()
    {
        QVERIFY(talk(QStringLiteral("feedback-1"), QStringLiteral("380501230001")));
        FakeSipCall *second = m_app.incoming(QStringLiteral("feedback-2"), QStringLiteral("380501230002"));
        m_calls << second;
        QTest::qWait(500);
        m_calls.takeFirst()->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
        // The page now stands for the ringing call, with its hang-up.
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("action_Hangup call")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.snackText().isEmpty(), kWait);
        checkTheBarIsClear(QStringLiteral("wrap-up-over-second-call"));
    }

    // With a CRM integration the contact button only says "Not implement": over the bar, not on it.
    void theCallPagesOwnNoticeLeavesTheBarClear()
    {
        m_app.turnOffWrapUpTime();
        m_app.setCrmIntegration(true);
        QVERIFY(talk(QStringLiteral("feedback-3"), QStringLiteral("380501230003")));
        QVERIFY(m_app.click(QStringLiteral("createContactControl")));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.snackText(), QStringLiteral("Not implement"), kWait);
        checkTheBarIsClear(QStringLiteral("not-implemented"));
    }

    // The window's own alert (a store that cannot be written) keeps clear of the bar too.
    void theWindowsAlertLeavesTheBarClear()
    {
        QVERIFY(talk(QStringLiteral("feedback-4"), QStringLiteral("380501230004")));
        auto *host = qvariant_cast<QQuickItem *>(m_app.window()->property("snackBarHost"));
        QVERIFY(host);
        const QVariant options = QVariantMap { { QStringLiteral("autoHide"), false } };
        QVERIFY(QMetaObject::invokeMethod(host, "showAlert",
            Q_ARG(QVariant, QStringLiteral("Settings could not be saved")), Q_ARG(QVariant, options)));
        checkTheBarIsClear(QStringLiteral("window-alert-over-call"));
    }

    // Tab moves the focus to a control and a ring in the kit's green marks it; the mouse
    // takes the ring away.
    void tabMarksTheFocus()
    {
        QTest::mouseClick(m_app.window(), Qt::LeftButton, {}, QPoint(m_app.window()->width() - 60, 28));
        QQuickItem *focused = nullptr;
        for (int presses = 0; presses < 12 && !focused; ++presses) {
            QTest::keyClick(m_app.window(), Qt::Key_Tab);
            QTest::qWait(50);
            QQuickItem *at = m_app.window()->activeFocusItem();
            if (at && at->activeFocusOnTab() && at->width() > 8 && at->height() > 8)
                focused = at;
        }
        QVERIFY2(focused, "Tab reached no control");
        QTRY_VERIFY(m_app.item(QStringLiteral("keyboardFocusMark")));
        const QRect rect
            = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height())).toRect();
        const QImage image = m_app.grab(QStringLiteral("tab-focus"));
        // The ring's top edge, 2 px above the control half-way along, and a side edge that lies
        // inside the window, half-way down.
        const QColor top = m_app.pixel(image, QPoint(rect.center().x(), rect.top() - 2));
        const QPoint sidePoint = rect.left() >= 3 ? QPoint(rect.left() - 2, rect.center().y())
                                                  : QPoint(rect.right() + 2, rect.center().y());
        const QColor side = m_app.pixel(image, sidePoint);
        QVERIFY2(
            MainPageWindow::near(top, kFocusMark, 40), qPrintable(top.name() + " " + focused->objectName()));
        QVERIFY2(MainPageWindow::near(side, kFocusMark, 40),
            qPrintable(side.name() + " " + focused->objectName()));

        QTest::mouseClick(m_app.window(), Qt::LeftButton, {}, QPoint(m_app.window()->width() - 60, 28));
        QTRY_VERIFY(!m_app.item(QStringLiteral("keyboardFocusMark")));
    }

    // Escape closes the emoji panel and leaves the chat open; a second Escape leaves the chat.
    void escapeClosesTheEmojiPanelFirst()
    {
        QVERIFY(m_app.click(QStringLiteral("navItem0")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("messengerTile_d-1001")), kWait);
        QVERIFY(m_app.click(QStringLiteral("messengerTile_d-1001")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("emojiButton")), kWait);
        QVERIFY(m_app.click(QStringLiteral("emojiButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("emojiPanel")), kWait);
        const QStringList chat = routes();
        QCOMPARE(chat.size(), 2);
        QTest::keyClick(m_app.window(), Qt::Key_Escape);
        QTRY_VERIFY(!m_app.item(QStringLiteral("emojiPanel")));
        QTest::qWait(300);
        QCOMPARE(routes(), chat);
        m_app.grab(QStringLiteral("emoji-panel-closed"));
        QTest::keyClick(m_app.window(), Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, kWait);
    }
};

QTEST_MAIN(TstXvfbUiAgentFeedback)
#include "tst_xvfb_ui_agent_feedback.moc"
