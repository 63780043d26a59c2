// The power dialer in the application's window on a real X server, signed in against the
// local service with the scriptable user agent on the line, for an agent whose campaign has
// numbers: the call page of a dialled row carries the dialer's strip in its app bar (back
// arrow, divider, the panel on the dark band) at the default window, the narrowest and the
// widest; the page opens with the row's number, and opens again for the next row after the
// agent left it; a pause pressed while the dialer waits to call the next row holds.
#include "app/app_routes.h"
#include "bloc/power_dialer/power_dialer_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/user_repository.h"
#include "support/main_page_window.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

using namespace qv;
using namespace qv::test;

namespace {

constexpr QRgb kDialling = 0xFF2F80ED;
const QString kFirstRow = QStringLiteral("+493012345678");
const QString kSecondRow = QStringLiteral("+493012345679");
const QString kThirdRow = QStringLiteral("+493012345680");

} // namespace

class TstXvfbPowerDialerCallPage : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("power-dialer-call-page") };

    QStringList routes() const { return m_app.navigator()->names(); }
    const PowerDialerState &dialer() const { return m_app.powerDialer()->state(); }

    QStringList dialled() const
    {
        QStringList numbers;
        for (const auto &placed : m_app.agent()->placedCalls)
            numbers << placed.target;
        return numbers;
    }

    QString text(const char *name) const
    {
        QQuickItem *item = m_app.item(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    }

    /// The number the call page on top was opened with.
    QString callPageNumber() const
    {
        return m_app.navigator()->current().arguments.value(QStringLiteral("number")).toString();
    }

    void press(const char *name)
    {
        QVERIFY2(m_app.click(QString::fromLatin1(name)), name);
        QTest::qWait(60);
    }

    /// The row being dialled: the user agent was asked for it and the call page, opened with
    /// the row's number, shows the dialer's strip. Says what is missing otherwise.
    QString rowDialled(const QString &number)
    {
        if (!QTest::qWaitFor([&] { return dialled().contains(number); }, 5000))
            return QStringLiteral("not dialled: ") + number;
        if (!QTest::qWaitFor(
                [&] {
                    return routes() == QStringList { AppRoutes::core, QStringLiteral("CallView") };
                },
                5000))
            return QStringLiteral("no call page: ") + routes().join(u' ');
        if (callPageNumber() != number)
            return QStringLiteral("the call page was opened with \"%1\"").arg(callPageNumber());
        if (!QTest::qWaitFor(
                [&] { return m_app.item(QStringLiteral("callViewPowerDialer")) != nullptr; }, 5000))
            return QStringLiteral("no strip on the call page");
        return {};
    }

    /// The dialer stopped, its campaign filled again and the main page alone.
    void freshCampaign()
    {
        for (const auto &placed : m_app.agent()->placedCalls) {
            if (placed.call && placed.call->sessionState() != SipSessionState::ended
                && placed.call->sessionState() != SipSessionState::failed)
                placed.call->emitReport(SipCallEvent::ended, 200, SipOriginator::remote);
        }
        QTRY_VERIFY(m_app.voip()->state().calls.isEmpty());
        if (dialer().isRunning()) {
            m_app.powerDialer()->pause();
            QTRY_VERIFY(!dialer().isRunning());
        }
        QVERIFY(m_app.service()
                    .control("POST", QStringLiteral("/control/power-dialer"),
                        Json { { "rows",
                            Json::array({ { { "id", 15 }, { "phone_number", kFirstRow.toStdString() },
                                              { "fio", "" } },
                                { { "id", 16 }, { "phone_number", kSecondRow.toStdString() }, { "fio", "" } },
                                { { "id", 17 }, { "phone_number", kThirdRow.toStdString() },
                                    { "fio", "" } } }) } })
                    .is_object());
        QVERIFY(m_app.backToMainPage());
        QTRY_VERIFY(m_app.item(QStringLiteral("powerDialerStart")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
        // online between the calls, without the wrap-up's do-not-disturb notice
        m_app.turnOffWrapUpTime();
        // The service tells the agent that the campaign has numbers.
        const QString own = m_app.environment().context->repository<UserRepository>()->getUser()->qevSip();
        QVERIFY(m_app.service().waitForChannels(QStringLiteral("notify"), 1));
        QCOMPARE(m_app.service().sendEvent(QStringLiteral("notify"),
                     Json { { "event", "powerDialerHasNewNumbers" }, { "sipname", own.toStdString() } }),
            1);
        QTRY_VERIFY_WITH_TIMEOUT(dialer().isVisible() && dialer().campaignsHasNumbersForPowerDialer, 5000);
    }

    void cleanupTestCase() { m_app.close(); }

    void init() { freshCampaign(); }

    void stripOnTheCallPage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default") << QSize(400, 710);
        QTest::newRow("narrowest") << QSize(320, 568);
        QTest::newRow("widest") << QSize(600, 800);
    }

    // The dialled row's call page: the back arrow, the thin divider and the dialer's panel in
    // white on a band darker than the call's blue, 60 high, with the pause button.
    void stripOnTheCallPage()
    {
        QFETCH(QSize, size);
        m_app.resize(size.width(), size.height());
        press("powerDialerStart");
        QCOMPARE(rowDialled(kFirstRow), QString());
        QQuickItem *strip = m_app.item(QStringLiteral("callViewPowerDialer"));
        QCOMPARE(strip->height(), 60.0);
        QVERIFY(m_app.item(QStringLiteral("callViewStripDivider")));
        QVERIFY(m_app.item(QStringLiteral("callViewBack")));
        QTRY_COMPARE(text("powerDialerTitle"), QStringLiteral("Power Dialer"));
        QVERIFY(m_app.item(QStringLiteral("powerDialerPause")));
        // the pointer off the buttons, and the start button's tooltip of the main page below
        // faded out: no tooltip in the picture
        QTest::mouseMove(m_app.window(), QPoint(size.width() / 2, 140));
        QTest::qWait(500);
        const QImage image = m_app.grab(QStringLiteral("strip-%1x%2").arg(size.width()).arg(size.height()));
        // the strip at the top of the window, across it from the divider on
        const QRectF stripRect = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
        QVERIFY2(stripRect.top() >= -0.5 && stripRect.top() <= 0.5 && stripRect.right() <= size.width() + 0.5,
            qPrintable(QStringLiteral("%1 %2").arg(stripRect.top()).arg(stripRect.right())));
        // the page in the dialling blue, the band over it darker, the title white
        const QColor page = m_app.pixel(image, QPoint(6, 100));
        QVERIFY2(MainPageWindow::near(page, kDialling), qPrintable(page.name()));
        const QColor band = m_app.pixel(image, QPoint(int(stripRect.center().x()), 3));
        QVERIFY2(
            band.lightness() < page.lightness() - 15 && band.blue() > band.red(), qPrintable(band.name()));
        // the panel in its on-dark form: the title's letters are white on the band
        auto *title = strip->findChild<QQuickItem *>(QStringLiteral("powerDialerTitle"));
        QVERIFY(title);
        const QRect titleRect
            = title->mapRectToScene(QRectF(0, 0, title->implicitWidth(), title->height())).toRect();
        QVERIFY(stripRect.toAlignedRect().contains(titleRect));
        int white = 0;
        for (int y = titleRect.top(); y <= titleRect.bottom(); ++y) {
            for (int x = titleRect.left(); x <= titleRect.right(); ++x) {
                const QColor c = m_app.pixel(image, QPoint(x, y));
                white += std::min({ c.red(), c.green(), c.blue() }) >= 200 ? 1 : 0;
            }
        }
        QVERIFY2(white >= 40, qPrintable(QString::number(white)));
        m_app.resize(420, 760);
    }

    // The agent leaves the call page while the row rings; nobody answers, and the next row
    // opens the call page again with its own number.
    void theCallPageOpensAgainForTheNextRow()
    {
        press("powerDialerStart");
        QCOMPARE(rowDialled(kFirstRow), QString());
        press("callViewBack");
        QTRY_COMPARE(routes(), QStringList { AppRoutes::core });
        m_app.agent()->placedCalls.back().call->emitReport(SipCallEvent::failed, 480);
        QCOMPARE(rowDialled(kSecondRow), QString());
        m_app.grab(QStringLiteral("next-row"));
    }

    // Nobody answers; the agent pauses the dialer on the call page before the next row is
    // called: no row is called, the strip says so, and the call page closes as after any call.
    void pauseBeforeTheNextRowHolds()
    {
        press("powerDialerStart");
        QCOMPARE(rowDialled(kFirstRow), QString());
        const int placed = int(m_app.agent()->placedCalls.size());
        m_app.agent()->placedCalls.back().call->emitReport(SipCallEvent::failed, 480);
        QTRY_VERIFY(m_app.item(QStringLiteral("powerDialerPause")));
        press("powerDialerPause");
        QTRY_VERIFY(dialer().isPaused);
        QTest::qWait(2500);
        QCOMPARE(int(m_app.agent()->placedCalls.size()), placed);
        QVERIFY(!dialer().isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, 6000);
        QTRY_COMPARE(text("powerDialerTitle"), QStringLiteral("Power Dialer - paused"));
        m_app.grab(QStringLiteral("paused"));
    }
};

QTEST_MAIN(TstXvfbPowerDialerCallPage)
#include "tst_xvfb_power_dialer_call_page.moc"
