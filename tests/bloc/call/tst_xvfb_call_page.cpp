// The call page on a real X server, opened by the main page when a call rings in: its
// colour for each stage of the call, the action bar's buttons for each stage and what they
// send to the line (answer, hold, resume, mute, tones, transfer, hang-up), and its own close
// three seconds after the last call.
#include "app/app_routes.h"
#include "bloc/core/core_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "support/main_page_window.h"

#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace qv;
using namespace qv::test;

namespace {

constexpr QRgb kRinging = 0xFF2F80ED;
constexpr QRgb kTalking = 0xFF59B75C;
constexpr QRgb kEnded = 0xFF4FA352;
constexpr QRgb kHangUp = 0xFFB3261E;
constexpr QRgb kAnswer = 0xFF4BAE50;

} // namespace

class TstXvfbCallPage : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("call-page") };
    QPointer<FakeSipCall> m_call;

    QStringList routes() const { return m_app.navigator()->names(); }

    QColor background(const QImage &image) const
    {
        return m_app.pixel(image, QPoint(6, m_app.window()->height() / 2));
    }

    bool shown(const char *name) const { return m_app.item(QString::fromLatin1(name)) != nullptr; }

    QString text(const char *name) const
    {
        QQuickItem *item = m_app.item(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    }

    /// Every route's item of the window's stack, bottom first.
    QList<QQuickItem *> routeItems() const
    {
        QList<QQuickItem *> found;
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
                if (child->objectName().startsWith(QStringLiteral("route_")))
                    found << child;
                else
                    collect(child);
            }
        };
        collect(m_app.window()->contentItem());
        std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
        return found;
    }

    void press(const char *name)
    {
        QVERIFY2(m_app.click(QString::fromLatin1(name)), name);
        QTest::qWait(60);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
    }

    void cleanupTestCase() { m_app.close(); }

    // Ringing: the page opens by itself in blue with the pick-up and hang-up buttons only.
    void ringingOpensTheBluePage()
    {
        m_call = m_app.incoming(QStringLiteral("page-1"), QStringLiteral("380501234567"));
        // While the page rises in, the main page stays drawn under it: the page fades in over
        // the main page, never over the window's bare white background.
        int rising = 0;
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QTest::qWait(5)) {
            QQuickItem *page = m_app.item(QStringLiteral("callView"));
            if (!page)
                continue;
            if (page->opacity() >= 1.0)
                break;
            const QList<QQuickItem *> stack = routeItems();
            QCOMPARE(stack.size(), 2);
            QVERIFY2(stack.first()->isVisible(), "the main page went while the call page was rising in");
            ++rising;
        }
        QVERIFY(rising > 0);
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
        QTRY_VERIFY(shown("callView"));
        QTRY_VERIFY(shown("action_Pick up call"));
        QVERIFY(shown("action_Hangup call"));
        QVERIFY(!shown("action_Send SMS"));
        QVERIFY(!shown("action_Mute"));
        QVERIFY(!shown("action_Pause"));
        const QImage image = m_app.grab(QStringLiteral("ringing"));
        QVERIFY2(MainPageWindow::near(background(image), kRinging), qPrintable(background(image).name()));
        QVERIFY(MainPageWindow::near(
            m_app.pixel(image, m_app.point(QStringLiteral("action_Pick up call"), QPointF(6, 30))), kAnswer,
            30));
        QVERIFY(MainPageWindow::near(
            m_app.pixel(image, m_app.point(QStringLiteral("action_Hangup call"), QPointF(6, 30))), kHangUp,
            30));
        QCOMPARE(text("callStatus"), QStringLiteral("Connecting"));
        QVERIFY2(text("callDuration").startsWith(QStringLiteral("Waiting ... : ")),
            qPrintable(text("callDuration")));
    }

    // The caller's CRM card and visitor sessions are on the page, in the white sheet.
    void thePanelsAreEmbedded()
    {
        QTRY_VERIFY(shown("callOstrelInfo"));
        QVERIFY(shown("callCrmPanel"));
        QVERIFY(shown("callQevPanel"));
        QQuickItem *sheet = m_app.item(QStringLiteral("callOstrelInfo"));
        QQuickItem *crm = m_app.item(QStringLiteral("callCrmPanel"));
        QVERIFY(crm->mapToItem(sheet, QPointF(0, 0)).y() > 0);
        const QImage image = m_app.grab(QStringLiteral("panels"));
        QVERIFY(MainPageWindow::near(
            m_app.pixel(image, m_app.point(QStringLiteral("callOstrelInfo"), QPointF(4, 30))), 0xFFFFFFFF));
    }

    // The three round controls stand on one line, whatever the line count of their labels,
    // in equal columns across the caller card's width with the middle one centred.
    void theControlsAreAligned()
    {
        const QPoint create = m_app.point(QStringLiteral("createContactControl"));
        const QPoint newCall = m_app.point(QStringLiteral("newCallControl"));
        const QPoint dialpad = m_app.point(QStringLiteral("dialpadControl"));
        QCOMPARE(newCall.y(), create.y());
        QCOMPARE(dialpad.y(), create.y());
        QVERIFY(std::abs((newCall.x() - create.x()) - (dialpad.x() - newCall.x())) <= 2);
        QVERIFY2(std::abs(newCall.x() - m_app.window()->width() / 2) <= 2,
            qPrintable(QString::number(newCall.x())));
        QVERIFY(dialpad.x() - create.x() > m_app.window()->width() / 3);
    }

    // Answered: green, with the five actions; hold and mute exclude each other.
    void answeredTurnsGreen()
    {
        press("action_Pick up call");
        QTRY_COMPARE(m_call->answerCount, 1);
        m_call->emitReport(SipCallEvent::confirmed);
        QTRY_VERIFY(shown("action_Mute"));
        QVERIFY(shown("action_Send SMS"));
        QVERIFY(shown("action_Transfer call"));
        QVERIFY(shown("action_Pause"));
        const QImage image = m_app.grab(QStringLiteral("talking"));
        QVERIFY2(MainPageWindow::near(background(image), kTalking), qPrintable(background(image).name()));
        QTRY_COMPARE(text("callStatus"), QStringLiteral("Progress"));
        // the conversation's own clock from the answer on, no longer the waiting time
        QTRY_VERIFY2_WITH_TIMEOUT(
            text("callDuration").contains(QRegularExpression(QStringLiteral("^00 min\\s+0[1-9] sec\\s*$"))),
            qPrintable(text("callDuration")), 5000);
    }

    // The demo agent's project has a CRM integration: the contact button only says so.
    void contactButtonWithACrmIntegration()
    {
        press("createContactControl");
        QTRY_COMPARE(text("snackBarMessage"), QStringLiteral("Not implement"));
        QTest::qWait(100);
        QCOMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
        m_app.grab(QStringLiteral("not-implemented"));
        press("snackBarAction"); // "Dismiss"
        QTRY_VERIFY(text("snackBarMessage") != QStringLiteral("Not implement"));
    }

    void holdAndResume()
    {
        const int held = m_call->holdCount;
        const int resumed = m_call->unholdCount;
        press("action_Pause");
        QTRY_COMPARE(m_call->holdCount, held + 1);
        QTRY_VERIFY(shown("action_Play"));
        m_app.grab(QStringLiteral("on-hold"));
        press("action_Play");
        QTRY_VERIFY(m_call->unholdCount > resumed);
        QTRY_VERIFY(shown("action_Pause"));
    }

    void muteAndUnmute()
    {
        const int muted = m_call->muteCount;
        const int unmuted = m_call->unmuteCount;
        press("action_Mute");
        QTRY_COMPARE(m_call->muteCount, muted + 1);
        QTRY_VERIFY(shown("action_Unmute"));
        m_app.grab(QStringLiteral("muted"));
        press("action_Unmute");
        QTRY_VERIFY(m_call->unmuteCount > unmuted);
        QTRY_VERIFY(shown("action_Mute"));
    }

    // The dial pad is the main page's pad in its sheet form: each key goes into the call as a
    // tone.
    void dialPadSendsTones()
    {
        press("dialpadControl");
        QTRY_VERIFY(shown("dialerSheet"));
        QTest::qWait(300);
        m_app.grab(QStringLiteral("dialpad"));
        const qsizetype sent = m_call->dtmfSent.size();
        press("dialerKey5");
        press("dialerKey#");
        QTRY_COMPARE(m_call->dtmfSent.mid(sent), (QStringList { "5", "#" }));
        press("dialerSheetClose");
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
    }

    void transferSheetOpens()
    {
        press("action_Transfer call");
        QTRY_VERIFY(shown("transferCallSheet"));
        QTest::qWait(300);
        m_app.grab(QStringLiteral("transfer"));
        QTest::mouseClick(m_app.window(), Qt::LeftButton, {}, QPoint(6, 6));
        QTRY_COMPARE(routes(), (QStringList { AppRoutes::core, "CallView" }));
    }

    void screenshotsAtEachWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 360;
        QTest::newRow("medium") << 600;
        QTest::newRow("wide") << 1100;
    }

    void screenshotsAtEachWidth()
    {
        QFETCH(int, width);
        m_app.resize(width, 760);
        const QImage image = m_app.grab(QStringLiteral("talking-%1").arg(width));
        QVERIFY(MainPageWindow::near(background(image), kTalking));
        m_app.resize(420, 760);
    }

    // The hang-up of an answered incoming call declines it; the page shows the ended call
    // and closes itself three seconds later.
    void hangUpThenThePageCloses()
    {
        press("action_Hangup call");
        QTRY_VERIFY(!m_call->terminations.isEmpty());
        m_call->emitReport(SipCallEvent::ended, 200, SipOriginator::local);
        QTRY_VERIFY(!shown("callActionsMenu"));
        const QImage image = m_app.grab(QStringLiteral("ended"));
        const QColor colour = background(image);
        QVERIFY2(MainPageWindow::near(colour, kEnded) || MainPageWindow::near(colour, 0xFFFFFFFF),
            qPrintable(colour.name()));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, 6000);
        QVERIFY(!m_app.voip()->state().isCloseCallView);
    }
};

QTEST_MAIN(TstXvfbCallPage)
#include "tst_xvfb_call_page.moc"
