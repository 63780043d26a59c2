// The dial-pad page on a real X server, over the controllers the main page's route makes:
// typing and pasting go through the filter, the pad's keys type unfiltered, Enter calls, the
// clear button empties the field; screenshots are kept as test artefacts.

#include "app/notifications/freedesktop_notifications_manager.h"
#include "bloc/dialer/dialer_bloc.h"
#include "bloc/dialer/dialer_routes.h"
#include "support/dbus_fake_services.h"
#include "support/dbus_session.h"
#include "support/demo_sign_in.h"
#include "support/desktop_peers.h"
#include "support/frame_swaps.h"
#include "support/local_service_fixture.h"
#include "support/test_support.h"
#include "support/voip_harness.h"
#include "ui/painting/styles_qml.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

// Runs the dial-pad page on top of its real controller and a scriptable call agent, and compares
// the page's field with the controller's state. init() builds a fresh stack for each test from the
// bottom up: signed-in environment, voice harness, route scope, QML engine, window. cleanup()
// takes it down in reverse. The page is not part of that stack: a test calls show() first, in page
// or sheet form, and item(), click() and fieldText() then work on the page kept in m_view. Input
// goes to the window as key and mouse events, and results are mostly awaited with a timeout rather
// than read at once.
class TstXvfbDialerView : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    DBusSession m_bus;
    TestNotificationServer m_notifications;
    std::unique_ptr<VoipHarness> m_voip;
    std::unique_ptr<RouteScope> m_scope;
    QPointer<DialerBloc> m_dialer;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_view;

    /// The item of that name in the view's visual tree (the pad's keys come from a Repeater).
    QQuickItem *item(const char *name) const
    {
        // Null before show() has made a page and after cleanup() has deleted it, because the
        // QPointer clears itself.
        return m_view ? find(m_view, QString::fromLatin1(name)) : nullptr;
    }

    static QQuickItem *find(QQuickItem *from, const QString &name)
    {
        if (from->objectName() == name)
            return from;
        // Depth first along the visual children, since an item's visual parent need not be its
        // QObject parent and findChild() would follow only the latter. The first match wins.
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }

    QString fieldText() const { return item("dialerNumberField")->property("text").toString(); }

    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, name);
        // The centre is taken in the item's own coordinates and then mapped to the scene, which is
        // what the window expects: a 60x40 key at scene position (100, 200) is clicked at (130,
        // 220).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    void show(bool isSheet)
    {
        QQmlComponent component(
            m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Dialer/DialerView.qml")));
        // The controllers are handed over as initial properties, so they are set before the page's
        // bindings are first evaluated. Setting them afterwards would let those bindings run once
        // against null.
        QObject *made = component.createWithInitialProperties(
            { { QStringLiteral("dialerBloc"), QVariant::fromValue<QObject *>(m_dialer.data()) },
                { QStringLiteral("voipBloc"), QVariant::fromValue<QObject *>(m_voip->bloc()) },
                { QStringLiteral("isSheet"), isSheet } });
        QVERIFY2(made, qPrintable(component.errorString()));
        m_view = qobject_cast<QQuickItem *>(made);
        QVERIFY(m_view);
        // This sets the visual parent only. The window does not own the page, so cleanup() has to
        // delete it.
        m_view->setParentItem(m_window->contentItem());
        m_view->setWidth(m_window->width());
        m_view->setHeight(m_window->height());
        // Items get active focus only in an active window, and the tests that type wait for
        // exactly that on the number field.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::qWait(100);
    }

    void save(const QString &name)
    {
        // Made before the update is requested, so that the frame drawn for the request cannot pass
        // before anyone is watching.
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
        // The style has to be chosen before any QML that imports Qt Quick Controls is loaded; a
        // later call has no effect.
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
        m_voip = std::make_unique<VoipHarness>(*m_env.context);
        m_voip->start();
        m_voip->lineUp();
        QPointer<VoIPBloc> bloc = m_voip->bloc();
        m_scope = std::make_unique<RouteScope>(m_env.context.get(),
            std::vector<Provider> {
                share<VoIPBloc>(QStringLiteral("voipBloc"), [bloc](RouteScope &) { return bloc.data(); }),
                dialerBlocProvider() });
        // Taken from the scope, which the page's route would also use, and kept as a QPointer so
        // that it turns null once the controller is gone.
        m_dialer = m_scope->get<DialerBloc>();
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(400, 640);
        m_window->setColor(Qt::white);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        Styles::instance().setWindow(m_window.get());
    }

    void cleanup()
    {
        // The page goes first because it holds pointers to both controllers and lives in the
        // window and engine. Deleting a null m_view is harmless, so a test that never got as far
        // as show() ends here normally.
        delete m_view;
        m_window.reset();
        m_engine.reset();
        if (m_scope)
            runTask(m_scope->close());
        // Reset only after close() has run to its end, and before the harness whose call
        // controller the scope hands out.
        m_scope.reset();
        m_voip.reset();
        m_env.clear();
    }

    // The keyboard goes through the filter; the pad's keys do not; Enter places the call.
    void typingKeysAndEnter()
    {
        show(false);
        QQuickItem *field = item("dialerNumberField");
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char key : QByteArrayLiteral("+7 (12) 34"))
            QTest::keyClick(m_window.get(), key);
        // The space and the brackets are dropped and the rest is kept in order: "+7 (12) 34"
        // becomes "+71234". The field and the controller are compared separately, as either could
        // lag behind the other.
        QTRY_COMPARE(fieldText(), QStringLiteral("+71234"));
        QTRY_COMPARE(m_dialer->state().phoneNumber, QStringLiteral("+71234"));
        save(QStringLiteral("dialer-typed.png"));

        click("dialerClearButton");
        QTRY_COMPARE(fieldText(), QString());
        click("dialerKey1");
        click("dialerKey2");
        click("dialerKey3");
        click("dialerKey#");
        QTRY_COMPARE(fieldText(), QStringLiteral("123#"));
        click("dialerKeyDelete");
        QTRY_COMPARE(fieldText(), QStringLiteral("123"));

        // The clicks on the pad may have left the focus elsewhere, and Return must reach the
        // field.
        field->forceActiveFocus();
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        // The harness is new for each test, so the expected count is exactly one and front() is
        // the call just placed. The field empties once the number is dialled.
        QTRY_COMPARE(m_voip->agent()->placedCalls.size(), size_t(1));
        QCOMPARE(m_voip->agent()->placedCalls.front().target, QStringLiteral("123"));
        QTRY_COMPARE(fieldText(), QString());
    }

    void pastedNumberIsFiltered()
    {
        show(false);
        QGuiApplication::clipboard()->setText(QStringLiteral("(012) 34"));
        QTRY_VERIFY(item("dialerNumberField")->hasActiveFocus());
        QTest::keyClick(m_window.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(fieldText(), QStringLiteral("01234"));
    }

    // The sheet form shows its header; the number typed before is there.
    void sheetKeepsTheNumber()
    {
        // Set before the page exists, so the field can show it only by reading the controller's
        // state when it is created.
        m_dialer->setPhoneNumber(QStringLiteral("+4930123456"));
        show(true);
        QVERIFY(item("dialerSheetHeader")->isVisible());
        QTRY_COMPARE(fieldText(), QStringLiteral("+4930123456"));
        save(QStringLiteral("dialer-sheet.png"));
    }
};

QTEST_MAIN(TstXvfbDialerView)
#include "tst_xvfb_dialer_view.moc"
