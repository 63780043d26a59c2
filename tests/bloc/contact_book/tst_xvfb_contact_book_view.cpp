// The contact-book page drawn on a real X server over the application's contact book and
// telephony controllers (the local service behind them, a scriptable SIP agent on the line):
// screenshots of each tab and mode at three widths (kept as test artefacts), the call button's
// refusal at five calls, the search box's delay and three-character rule, and the accompanying
// message of a dialogue transfer.

#include "bloc/contact_book/contact_book_bloc.h"
#include "bloc/contact_book/contact_book_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/provider/route_scope.h"
#include "support/demo_sign_in.h"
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

namespace {

const char *const kHost = R"(
import QtQuick
import QtQuick.Controls
import Telvano.Ui
import Telvano.Voip
import Telvano.ContactBook

ApplicationWindow {
    id: root
    required property ContactBookBloc contactBookBloc
    required property VoIPBloc voipBloc
    property bool isTransferDialog: false
    property bool isPickClient: false
    property bool isNewCall: false
    property bool showModal: false
    property int closes: 0
    width: 400
    height: 710
    visible: true
    color: "white"

    ContactBookView {
        objectName: "view"
        anchors.fill: parent
        contactBookBloc: root.contactBookBloc
        voipBloc: root.voipBloc
        isTransferDialog: root.isTransferDialog
        isPickClient: root.isPickClient
        isNewCall: root.isNewCall
        number: "+380441239999"
        dialogId: "dialog-1"
        onCloseRequested: root.closes++
    }
    Rectangle {
        anchors.fill: parent
        visible: root.showModal
        color: "#66000000"
        TransferDialogModal {
            objectName: "modal"
            anchors.centerIn: parent
            toManagerFio: "Ivan Sample"
            toManagerId: "vesk-5003"
        }
    }
    SnackBarHost {}
}
)";

} // namespace

class TstXvfbContactBookView : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    std::unique_ptr<VoipHarness> m_voip;
    std::unique_ptr<RouteScope> m_scope;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QQuickWindow> m_window;

    ContactBookBloc *bloc() { return m_scope->get<ContactBookBloc>(); }
    template<class T = QQuickItem> T *item(const QString &name) { return m_window->findChild<T *>(name); }
    QList<QQuickItem *> visibleItems(const QString &name)
    {
        QList<QQuickItem *> found;
        for (QQuickItem *i : m_window->findChildren<QQuickItem *>(name)) {
            if (i->isVisible() && i->width() > 0)
                found << i;
        }
        return found;
    }
    void settle(int ms = 300) { QTest::qWait(ms); }
    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window.get(), c.toLatin1());
    }

    void clickOn(QQuickItem *target)
    {
        QVERIFY(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    void selectTab(const char *name)
    {
        clickOn(item(QString::fromLatin1(name)));
        settle(400);
    }

    QImage grabAt(int width)
    {
        m_window->resize(width, 710);
        if (!QTest::qWaitFor([&] { return m_window->width() == width; }, 5000))
            qWarning("grabAt: the window kept its width");
        QSignalSpy swapped(m_window.get(), &QQuickWindow::frameSwapped);
        m_window->requestUpdate();
        swapped.wait(2000);
        settle(400);
        return m_window->grabWindow();
    }

    void save(const QImage &image, const QString &name)
    {
        QDir().mkpath(artifactsDir());
        QVERIFY(
            image.save(artifactsDir() + QStringLiteral("/contact_book_") + name + QStringLiteral(".png")));
        QDir().mkpath(QStringLiteral("/tmp/contact_book_screens"));
        image.save(QStringLiteral("/tmp/contact_book_screens/") + name + QStringLiteral(".png"));
    }

    void makeWindow(const QVariantMap &extra = {})
    {
        m_window.reset();
        QQmlComponent component(m_engine);
        component.setData(kHost, QUrl(QStringLiteral("qrc:/tests/ContactBookHost.qml")));
        if (component.isError())
            qWarning("%s", qPrintable(component.errorString()));
        QVariantMap properties { { QStringLiteral("contactBookBloc"), QVariant::fromValue(bloc()) },
            { QStringLiteral("voipBloc"), QVariant::fromValue(m_voip->bloc()) } };
        properties.insert(extra);
        QObject *made = component.createWithInitialProperties(properties);
        QVERIFY2(made, qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(made));
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        settle(500);
    }

    QString snackText()
    {
        auto *host = item(QStringLiteral("qvSnackBarHost"));
        if (!host)
            return {};
        auto *shown = qvariant_cast<QQuickItem *>(host->property("shown"));
        return shown ? shown->property("text").toString() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        Styles::loadFonts();
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
        m_voip = std::make_unique<VoipHarness>(*m_env.context);
        m_voip->start();
        m_voip->lineUp();
        m_scope = std::make_unique<RouteScope>(
            m_env.context.get(), std::vector<Provider> { contactBookBlocProvider() });
        QTRY_VERIFY_WITH_TIMEOUT(bloc()->stateIs<ContactBookLoadedState>(), 15000);
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
        if (m_voip)
            m_voip->close();
        m_voip.reset();
        m_env.clear();
        m_service.stop();
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 340;
        QTest::newRow("default") << 400;
        QTest::newRow("wide") << 800;
    }

    void screenshots()
    {
        QFETCH(int, width);
        const QString tag = QString::number(width);
        makeWindow();
        selectTab("clientsTab");
        save(grabAt(width), QStringLiteral("clients_") + tag);
        clickOn(visibleItems(QStringLiteral("clientRow")).value(0));
        settle(500);
        save(grabAt(width), QStringLiteral("clients_expanded_") + tag);
        selectTab("employeesTab");
        bloc()->setOnlyOnline(false);
        settle(500);
        save(grabAt(width), QStringLiteral("employees_") + tag);
        selectTab("departmentsTab");
        save(grabAt(width), QStringLiteral("departments_") + tag);
        bloc()->setOnlyOnline(true);

        makeWindow({ { QStringLiteral("isTransferDialog"), true } });
        QVERIFY(!item(QStringLiteral("contactBookTabs"))->isVisible());
        save(grabAt(width), QStringLiteral("transfer_dialog_") + tag);

        makeWindow({ { QStringLiteral("isPickClient"), true } });
        QVERIFY(!visibleItems(QStringLiteral("tileAddButton")).isEmpty());
        QVERIFY(visibleItems(QStringLiteral("tileCallButton")).isEmpty());
        save(grabAt(width), QStringLiteral("pick_client_") + tag);

        makeWindow({ { QStringLiteral("showModal"), true } });
        save(grabAt(width), QStringLiteral("transfer_modal_") + tag);
    }

    // The call button dials while fewer than five calls are listed; from the fifth it only
    // shows the alert.
    void callButtonRefusesAtFiveCalls()
    {
        makeWindow({ { QStringLiteral("isNewCall"), true } });
        for (int i = 0; i < 4; ++i)
            m_voip->incoming(QStringLiteral("in-%1").arg(i), QStringLiteral("20%1").arg(i));
        QTRY_COMPARE(m_voip->state().calls.size(), 4);
        bloc()->setOnlyOnline(false);
        settle(500);
        // Ivan Sample (1004) is online and not the agent: his call button is usable.
        QQuickItem *button = nullptr;
        for (QQuickItem *candidate : visibleItems(QStringLiteral("tileCallButton"))) {
            if (candidate->isEnabled() && candidate->property("number").toString() == QStringLiteral("1004"))
                button = candidate;
        }
        QVERIFY(button);
        clickOn(button);
        QTRY_COMPARE(m_voip->state().calls.size(), 5);
        QVERIFY(m_voip->lastPlaced());
        QCOMPARE(m_window->property("closes").toInt(), 1);

        clickOn(button);
        settle(300);
        QCOMPARE(m_voip->state().calls.size(), 5);
        QCOMPARE(snackText(), QStringLiteral("You have reached maximum active calls"));
        m_voip->bloc()->endAllCalls();
        QTRY_COMPARE_WITH_TIMEOUT(m_voip->state().calls.size(), 0, 10000);
    }

    // One or two characters search nothing; three search 750 ms after the last keystroke;
    // an emptied box searches "".
    void searchDelay()
    {
        makeWindow({ { QStringLiteral("isTransferDialog"), true } });
        auto *box = visibleItems(QStringLiteral("contactBookSearch")).value(0);
        QVERIFY(box);
        auto *field = qvariant_cast<QQuickItem *>(box->property("field"));
        QVERIFY(field);
        field->forceActiveFocus();
        typeText(QStringLiteral("iv"));
        settle(1200);
        QCOMPARE(bloc()->viewState().search, QString());
        typeText(QStringLiteral("a"));
        settle(400);
        QCOMPARE(bloc()->viewState().search, QString());
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().search, QStringLiteral("iva"), 5000);
        QCOMPARE(bloc()->viewState().employees.size(), 1);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(m_window.get(), Qt::Key_Backspace);
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().search, QString(), 5000);
    }

    // "Send" is usable once something is typed (spaces too) and closes with the colleague and
    // the message as typed.
    void accompanyingMessage()
    {
        makeWindow({ { QStringLiteral("showModal"), true } });
        auto *modal = item(QStringLiteral("modal"));
        QVERIFY(modal);
        QVERIFY(!modal->property("isActive").toBool());
        auto *send = item(QStringLiteral("transferDialogSend"));
        QVERIFY(!send->property("active").toBool());
        item(QStringLiteral("transferDialogMessage"))->forceActiveFocus();
        typeText(QStringLiteral("  "));
        QVERIFY(modal->property("isActive").toBool());
        QVERIFY(send->property("active").toBool());
        QSignalSpy closing(modal, SIGNAL(closeRequested(QVariant)));
        clickOn(send);
        QTRY_COMPARE(closing.size(), 1);
        const QVariantMap result = closing.first().first().toMap();
        QCOMPARE(result.value(QStringLiteral("toManagerId")).toString(), QStringLiteral("vesk-5003"));
        QCOMPARE(result.value(QStringLiteral("message")).toString(), QStringLiteral("  "));
    }
};

QTEST_MAIN(TstXvfbContactBookView)
#include "tst_xvfb_contact_book_view.moc"
