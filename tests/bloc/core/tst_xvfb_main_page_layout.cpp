// The main page's layout as the agent sees it on a real X server, at the default 400×710 window
// and at the narrowest and widest windows the app allows: the dial pad's keys above the
// navigation, the call-bar area gone once no call is listed, the close confirmation inside its
// card, and the app bar's "Create new contact" on the contact book's clients list.
#include "app/app_routes.h"
#include "app/app_window_manager.h"
#include "bloc/contact_book/contact_book_bloc.h"
#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "support/main_page_window.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWait = 10000;
constexpr QRgb kGreen = 0xFF4BAE50;

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

void addWindowSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("narrowest") << AppWindowManager::minimumSize;
    QTest::newRow("default") << QSize(400, 710);
    QTest::newRow("widest") << AppWindowManager::maximumSize;
}

} // namespace

class TstXvfbMainPageLayout : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("main-page-layout") };

    QStringList routes() const { return m_app.navigator()->names(); }

    ContactBookBloc *contactBook() const
    {
        QQuickItem *page = m_app.item(QStringLiteral("corePage"));
        return page ? qobject_cast<ContactBookBloc *>(page->property("contactBookBloc").value<QObject *>())
                    : nullptr;
    }

    /// The tab's view starts right under the app bar (and the banners, of which none shows).
    void checkNoBandUnderTheAppBar(const QString &shot)
    {
        QQuickItem *appBar = m_app.item(QStringLiteral("coreAppBar"));
        QQuickItem *fragment = m_app.item(QStringLiteral("coreNavigationFragment"));
        QVERIFY(appBar && fragment);
        QTRY_COMPARE_WITH_TIMEOUT(sceneRect(fragment).top(), sceneRect(appBar).bottom(), kWait);
        QQuickItem *bars = m_app.item(QStringLiteral("callBars"));
        QVERIFY(!bars || bars->height() == 0);
        m_app.grab(shot);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
        m_app.resize(400, 710);
    }

    void cleanupTestCase() { m_app.close(); }

    void init() { QVERIFY(m_app.backToMainPage()); }

    // Every key of the dial pad, the green call key last, lies above the navigation bar.
    void dialPadKeysAboveTheNavigation_data() { addWindowSizes(); }

    void dialPadKeysAboveTheNavigation()
    {
        QFETCH(QSize, size);
        m_app.resize(size.width(), size.height());
        QVERIFY(m_app.click(QStringLiteral("navItem2")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("dialerKeyCall")), kWait);
        QVERIFY(m_app.settle());
        // The pointer leaves the navigation, and its tooltip goes.
        QTest::mouseMove(m_app.window(), QPoint(size.width() / 2, 28));
        QTest::qWait(400);
        const QImage image
            = m_app.grab(QStringLiteral("dial-pad-%1x%2").arg(size.width()).arg(size.height()));
        QQuickItem *bar = m_app.item(QStringLiteral("coreNavigationBar"));
        QQuickItem *call = m_app.item(QStringLiteral("dialerKeyCall"));
        QVERIFY(bar && call);
        const QRectF key = sceneRect(call);
        QVERIFY2(key.bottom() <= sceneRect(bar).top() + 0.5,
            qPrintable(QStringLiteral("the call key ends at %1, the navigation starts at %2")
                           .arg(key.bottom())
                           .arg(sceneRect(bar).top())));
        QVERIFY2(MainPageWindow::near(m_app.pixel(image, key.center().toPoint()), kGreen, 40),
            "the call key's centre is green");
        QVERIFY2(MainPageWindow::near(
                     m_app.pixel(image, QPoint(int(key.center().x()), int(key.bottom()) - 4)), kGreen, 40),
            "the call key's lower edge is green, not covered");
        m_app.resize(400, 710);
    }

    // After a call that failed, and after one that was talked and ended, the call page closes
    // and no call is listed: the call-bar area takes no height on any tab.
    void callBarAreaCollapsesWhenNoCallIsListed_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("failed") << false;
        QTest::newRow("ended") << true;
    }

    void callBarAreaCollapsesWhenNoCallIsListed()
    {
        QFETCH(bool, answered);
        checkNoBandUnderTheAppBar(QStringLiteral("before-call"));
        FakeSipCall *call = m_app.incoming(
            QString::fromLatin1(answered ? "layout-ended" : "layout-failed"), QStringLiteral("380501112233"));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), (QStringList { AppRoutes::core, "CallView" }), kWait);
        if (answered) {
            m_app.voip()->accept(m_app.voip()->state().activeCall->callId());
            QTRY_COMPARE_WITH_TIMEOUT(call->answerCount, 1, kWait);
            call->emitReport(SipCallEvent::confirmed);
            QTest::qWait(300);
            call->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
        } else {
            call->emitReport(SipCallEvent::failed, 487, SipOriginator::remote);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_app.voip()->state().callsCount(), 0, kWait);
        // The call page closes itself 3 s after the last call.
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, kWait);
        QVERIFY(m_app.settle());
        for (int tab : { 2, 1, 0, 3, 4 }) {
            QVERIFY(m_app.click(QStringLiteral("navItem%1").arg(tab)));
            QTest::qWait(150);
            checkNoBandUnderTheAppBar(
                QStringLiteral("after-%1-call-tab-%2").arg(answered ? "ended" : "failed").arg(tab));
        }
        QVERIFY(m_app.click(QStringLiteral("navItem2")));
    }

    // A call ringing in from a client the CRM knows (the local service's CRM person, Petra
    // Caller): nothing of the caller's cards lies under the answer bar. The body ends where the
    // bar starts, so the CRM card's "Contact" button is either above the bar or scrolled out of
    // view, and above the bar once scrolled to.
    void incomingCallCardClearOfTheAnswerBar_data() { addWindowSizes(); }

    void incomingCallCardClearOfTheAnswerBar()
    {
        QFETCH(QSize, size);
        // Online, so that the call rings in: a talked call before leaves the agent in wrap-up.
        m_app.core()->setAppStatus(AppStatus::onlineStatus());
        QTRY_COMPARE_WITH_TIMEOUT(m_app.core()->state().appStatus, AppStatus::onlineStatus(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.voip()->state().isOnline(), kWait);
        m_app.resize(size.width(), size.height());
        const QString id = QStringLiteral("layout-ring-%1").arg(size.width());
        QPointer<FakeSipCall> call = m_app.incoming(id, QStringLiteral("5550100"));
        // The call ends whatever the checks find: the next row starts with no call listed.
        const auto hangUp = qScopeGuard([&] {
            if (call)
                call->emitReport(SipCallEvent::failed, 487, SipOriginator::remote);
            // Waits that run after a failed check too (the QTRY macros stop at a failure).
            const bool ended = QTest::qWaitFor([&] { return m_app.voip()->state().callsCount() == 0; }, kWait)
                && QTest::qWaitFor([&] { return routes() == QStringList { AppRoutes::core }; }, kWait);
            m_app.resize(400, 710);
            if (!ended)
                QFAIL("the call page stays after its call ended");
        });
        QTRY_COMPARE_WITH_TIMEOUT(routes(), (QStringList { AppRoutes::core, "CallView" }), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("crmContactButton")), kWait);
        QVERIFY(m_app.settle());
        QTest::qWait(300);
        m_app.grab(QStringLiteral("incoming-%1x%2").arg(size.width()).arg(size.height()));
        QQuickItem *body = m_app.item(QStringLiteral("callViewBody"));
        QVERIFY(body);
        const QRectF bar = sceneRect(m_app.item(QStringLiteral("callActionsMenu")));
        const auto clearOfTheBar = [&](const char *when) {
            const QRectF contact = sceneRect(m_app.item(QStringLiteral("crmContactButton")));
            const QRectF view = sceneRect(body);
            QVERIFY2(view.bottom() <= bar.top() + 0.5,
                qPrintable(QStringLiteral("the body ends at %1, under the bar (%2)")
                               .arg(view.bottom())
                               .arg(bar.top())));
            // What shows of the button (the body clips the rest) lies above the bar.
            const QRectF shown = contact.intersected(view);
            QVERIFY2(shown.isEmpty() || shown.bottom() <= bar.top() + 0.5,
                qPrintable(QStringLiteral("%1: the Contact button (%2 to %3) shows under the bar (from %4)")
                               .arg(QString::fromLatin1(when))
                               .arg(shown.top())
                               .arg(shown.bottom())
                               .arg(bar.top())));
        };
        clearOfTheBar("opened");
        if (QTest::currentTestFailed())
            return;
        // Scrolled to its end, as the agent's wheel would, the button is above the bar.
        body->setProperty(
            "contentY", std::max(0.0, body->property("contentHeight").toReal() - body->height()));
        QTest::qWait(100);
        clearOfTheBar("scrolled");
        if (QTest::currentTestFailed())
            return;
        const QRectF contact = sceneRect(m_app.item(QStringLiteral("crmContactButton")));
        QVERIFY2(contact.bottom() <= bar.top() + 0.5, "the Contact button can be scrolled above the bar");
        const QImage scrolled
            = m_app.grab(QStringLiteral("incoming-scrolled-%1x%2").arg(size.width()).arg(size.height()));
        // The sheet's white runs on under the bar: no band of the call's colour between them.
        const QColor under = m_app.pixel(scrolled, QPoint(4, int(bar.top()) + 2));
        QVERIFY2(MainPageWindow::near(under, 0xFFFFFFFF, 12), qPrintable(under.name()));
    }

    // The close confirmation's text and both buttons lie inside its card.
    void closeConfirmationFitsItsCard_data() { addWindowSizes(); }

    void closeConfirmationFitsItsCard()
    {
        QFETCH(QSize, size);
        m_app.resize(size.width(), size.height());
        m_app.core()->onWindowClose();
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("closeAppDialog")), kWait);
        QVERIFY(m_app.settle());
        QTest::qWait(300);
        m_app.grab(QStringLiteral("close-dialog-%1x%2").arg(size.width()).arg(size.height()));
        const QRectF card = sceneRect(m_app.item(QStringLiteral("dialogCard")));
        QVERIFY(card.right() <= size.width());
        for (const char *name : { "closeAppText", "closeAppYes", "closeAppNo" }) {
            QQuickItem *part = m_app.item(QString::fromLatin1(name));
            QVERIFY2(part, name);
            const QRectF rect = sceneRect(part);
            QVERIFY2(card.contains(rect),
                qPrintable(QStringLiteral("%1 %2,%3 %4x%5 leaves the card %6,%7 %8x%9")
                               .arg(QString::fromLatin1(name))
                               .arg(rect.x())
                               .arg(rect.y())
                               .arg(rect.width())
                               .arg(rect.height())
                               .arg(card.x())
                               .arg(card.y())
                               .arg(card.width())
                               .arg(card.height())));
        }
        // The text wraps inside the card: it is painted no wider than the card.
        QQuickItem *text = m_app.item(QStringLiteral("closeAppText"));
        QVERIFY(text->property("contentWidth").toReal() <= text->width() + 0.5);
        QVERIFY(m_app.click(QStringLiteral("closeAppNo")));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, kWait);
        m_app.resize(400, 710);
    }

    // "Create new contact" shows on the contact book's clients list of a project without a
    // CRM integration only; it opens the client form, and a saved client reloads page 1.
    void createContactFromTheAppBar()
    {
        QVERIFY(m_app.click(QStringLiteral("navItem2")));
        QTest::qWait(200);
        QVERIFY(!m_app.item(QStringLiteral("createContactButton")));
        m_app.setCrmIntegration(false);
        // Read while the main page shows (item() finds shown items only).
        QPointer<ContactBookBloc> book = contactBook();
        QVERIFY(book);
        book->reloadShowingLoading();
        QVERIFY(m_app.click(QStringLiteral("navItem4")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("createContactButton")), kWait);
        QQuickItem *button = m_app.item(QStringLiteral("createContactButton"));
        QCOMPARE(button->property("toolTip").toString(), QStringLiteral("Create new contact"));
        m_app.grab(QStringLiteral("create-contact-button"));

        QVERIFY(m_app.click(QStringLiteral("createContactButton")));
        QTRY_COMPARE_WITH_TIMEOUT(
            routes(), (QStringList { AppRoutes::core, "ContactPageClientActionView" }), kWait);
        m_app.grab(QStringLiteral("create-contact-form"));
        // Saved: the form closes with true, and the contact book shows page 1 again, loading first.
        int loadings = 0;
        connect(book, &BlocBase::stateChanged, this, [&] {
            if (book->stateIs<ContactBookLoadingState>())
                ++loadings;
        });
        QVERIFY(m_app.navigator()->pop(true));
        QTRY_COMPARE_WITH_TIMEOUT(loadings, 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(book->stateIs<ContactBookLoadedState>(), kWait);

        // Left without saving: no reload.
        QVERIFY(m_app.click(QStringLiteral("createContactButton")));
        QTRY_COMPARE_WITH_TIMEOUT(
            routes(), (QStringList { AppRoutes::core, "ContactPageClientActionView" }), kWait);
        loadings = 0;
        QVERIFY(m_app.navigator()->pop());
        QTest::qWait(300);
        QCOMPARE(loadings, 0);

        // Not on the employees tab, not with a CRM integration.
        book->changeMainTab(1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("createContactButton")), kWait);
        book->changeMainTab(0);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("createContactButton")), kWait);
        m_app.setCrmIntegration(true);
        book->reloadShowingLoading();
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("createContactButton")), kWait);
        QVERIFY(m_app.click(QStringLiteral("navItem2")));
    }
};

QTEST_MAIN(TstXvfbMainPageLayout)
#include "tst_xvfb_main_page_layout.moc"
