// The orange "DEBUG MODE" strip on a real X server, as an agent whose account has a debug
// level sees it (the local service's dialer agent): it takes its own band at the bottom of the
// window and covers nothing, neither the main page's tabs nor the About page's last lines, at
// the default window and at the narrowest and widest the app allows. Screenshots are kept.
#include "app/app_debug.h"
#include "app/app_routes.h"
#include "app/app_version.h"
#include "app/app_window_manager.h"
#include "support/main_page_window.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWait = 10000;
constexpr QRgb kStrip = 0xFFFF6B35;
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

class TstXvfbDebugStrip : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("debug-strip") };

    QQuickItem *strip() const { return m_app.item(QStringLiteral("debugModeMarker")); }

    /// Where the strip begins: every item named in `names` ends above it, and the strip is
    /// drawn in its own colour across the window's bottom.
    void checkClearOfTheStrip(const QImage &image, const QStringList &names)
    {
        QQuickItem *band = strip();
        QVERIFY(band);
        const QRectF bandRect = sceneRect(band);
        QCOMPARE(bandRect.bottom(), qreal(m_app.window()->height()));
        for (const QString &name : names) {
            QQuickItem *item = m_app.item(name);
            QVERIFY2(item, qPrintable(name));
            const QRectF rect = sceneRect(item);
            QVERIFY2(rect.bottom() <= bandRect.top() + 0.5,
                qPrintable(QStringLiteral("%1 ends at %2, under the strip that starts at %3")
                               .arg(name)
                               .arg(rect.bottom())
                               .arg(bandRect.top())));
        }
        for (const qreal x : { 2.0, bandRect.width() - 3 }) {
            const QColor seen = m_app.pixel(image, QPointF(x, bandRect.top() + 1).toPoint());
            QVERIFY2(MainPageWindow::near(seen, kStrip, 12), qPrintable(seen.name()));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The running build's name, which the About page's last line shows, as the start-up
        // reads it.
        runTask(appVersion.ensureInitialized());
        QVERIFY(!appVersion.displayName().isEmpty());
        // The dialer agent's account carries the administrator's debug level, which the
        // application takes on as it refreshes the signed-in account at start.
        m_app.signInAs(QStringLiteral("dialer@demo.quorvanta.test"), QStringLiteral("1005"));
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
        QTRY_VERIFY_WITH_TIMEOUT(strip(), kWait);
    }

    void cleanupTestCase()
    {
        m_app.close();
        appDebug.setDebugMode(DebugLevel::none);
    }

    void init() { QVERIFY(m_app.backToMainPage()); }

    // Each tab's icon, and the selected tab's green mark under it, lie above the strip.
    void tabsClearOfTheStrip_data() { addWindowSizes(); }

    void tabsClearOfTheStrip()
    {
        QFETCH(QSize, size);
        m_app.resize(size.width(), size.height());
        QVERIFY(m_app.click(QStringLiteral("navItem2")));
        QVERIFY(m_app.settle());
        // The pointer leaves the tabs, and their tooltips go.
        QTest::mouseMove(m_app.window(), QPoint(size.width() / 2, 28));
        QTest::qWait(400);
        const QImage image = m_app.grab(QStringLiteral("tabs-%1x%2").arg(size.width()).arg(size.height()));
        checkClearOfTheStrip(image,
            { QStringLiteral("coreNavigationBar"), QStringLiteral("navItem0"), QStringLiteral("navItem4") });
        // The selected tab's mark: green, two pixels above the bar's bottom edge.
        QQuickItem *selected = m_app.item(QStringLiteral("navItem2"));
        const QRectF tab = sceneRect(selected);
        const QColor mark = m_app.pixel(image, QPoint(int(tab.center().x()), int(tab.bottom()) - 2));
        QVERIFY2(MainPageWindow::near(mark, kGreen, 40), qPrintable(mark.name()));
        m_app.resize(400, 710);
    }

    // The About page's rights line and the build line under it lie above the strip.
    void aboutPageClearOfTheStrip_data() { addWindowSizes(); }

    void aboutPageClearOfTheStrip()
    {
        QFETCH(QSize, size);
        m_app.resize(size.width(), size.height());
        m_app.navigator()->push(QStringLiteral("AboutView"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("aboutVersion")), kWait);
        QVERIFY(m_app.settle());
        const QImage image = m_app.grab(QStringLiteral("about-%1x%2").arg(size.width()).arg(size.height()));
        checkClearOfTheStrip(image, { QStringLiteral("aboutRights"), QStringLiteral("aboutVersion") });
        // The build line is drawn: its grey text shows, not the strip's orange.
        QQuickItem *version = m_app.item(QStringLiteral("aboutVersion"));
        const QRectF line = sceneRect(version);
        bool text = false;
        for (int y = int(line.top()); y < int(line.bottom()) && !text; ++y) {
            for (int x = int(line.left()); x < int(line.right()) && !text; ++x) {
                const QColor seen = m_app.pixel(image, QPoint(x, y));
                text = seen.lightness() < 130 && seen.hslSaturation() < 40;
            }
        }
        QVERIFY2(text, "the build line shows its text");
        m_app.resize(400, 710);
    }
};

QTEST_MAIN(TstXvfbDebugStrip)
#include "tst_xvfb_debug_strip.moc"
