// The root window on a real X server, against the local service: the splash, the sign-in
// form, the account picker, the main page, sign-out, the debug strip and the
// SIP-conflict alert, with screenshots kept as test artefacts and pixel checks of the look.
#include "app/app_config.h"
#include "app/app_debug.h"
#include "app/app_internet_connection_checker.h"
#include "app/app_routes.h"
#include "bloc/authentication/authentication_bloc.h"
#include "bloc/login/login_bloc.h"
#include "bootstrap/qev_app.h"
#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/authentication_repository.h"
#include "support/app_window_launch.h"
#include "support/demo_sign_in.h"
#include "support/fake_desktop_opener.h"
#include "support/frame_swaps.h"
#include "support/local_service_fixture.h"
#include "support/pulse_server.h"
#include "support/test_support.h"
#include "ui/navigation/route_opener.h"
#include "ui/painting/styles_qml.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHostAddress>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace qv;

namespace {

template<class T> T run(QCoro::Task<T> task)
{
    return test::runTask(std::move(task));
}

bool near(const QColor &a, QRgb b, int tolerance = 8)
{
    const QColor c = QColor::fromRgb(b);
    return std::abs(a.red() - c.red()) <= tolerance && std::abs(a.green() - c.green()) <= tolerance
        && std::abs(a.blue() - c.blue()) <= tolerance;
}

void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

constexpr QRgb kGradientGreen = 0xFF5FC464;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kButtonGreen = 0xFF4BAE50;
constexpr QRgb kAlert = 0xFF78261E;
constexpr QRgb kDebugStrip = 0xFFFF6B35;

} // namespace

class TestXvfbShell : public QObject
{
    Q_OBJECT

private:
    test::LocalServiceFixture m_service;
    test::PulseServer m_pulse;
    test::SignInEnvironment m_env;
    std::unique_ptr<QevApp> m_app;
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;

    static void collectRoutes(QQuickItem *root, QList<QQuickItem *> &routes)
    {
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName().startsWith(QStringLiteral("route_")))
                routes << child;
            else
                collectRoutes(child, routes);
        }
    }

    // Routes are shown and none of them is still fading in or rising.
    bool pagesSettled() const
    {
        QList<QQuickItem *> routes;
        collectRoutes(m_window->contentItem(), routes);
        for (const QQuickItem *route : routes) {
            if (route->property("arriving").toBool())
                return false;
        }
        return !routes.isEmpty();
    }

    QImage grab(const QString &name)
    {
        // The page's arrival lasts 300 ms; on a loaded machine it may take longer.
        if (!QTest::qWaitFor([this] { return pagesSettled(); }, 5000))
            qWarning("grab: the pages did not settle in 5 s; grabbing them as they are");
        qv::test::FrameSwaps swapped(m_window);
        m_window->requestUpdate();
        swapped.wait(2000);
        QTest::qWait(100); // let layouts and bindings settle
        QImage image = m_window->grabWindow();
        if (!image.isNull())
            image.save(QDir(test::artifactsDir()).filePath(QStringLiteral("shell-%1.png").arg(name)));
        return image;
    }

    QColor pixelAt(const QImage &image, QPointF at) const
    {
        return image.pixelColor((at * m_window->devicePixelRatio()).toPoint());
    }

    // The first visible item of that name in the scene (pages that are gone may linger
    // until they are deleted, hidden).
    static QQuickItem *findVisible(QQuickItem *root, const QString &name)
    {
        for (QQuickItem *child : root->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = findVisible(child, name))
                return found;
        }
        return nullptr;
    }

    // Takes the snack bars off every host in the scene: a page may hold a host of its own
    // beside the window's.
    void hideSnackBar()
    {
        QList<QQuickItem *> pending { m_window->contentItem() };
        int hosts = 0;
        for (qsizetype i = 0; i < pending.size() && i < 100000; ++i) {
            QQuickItem *found = pending.at(i);
            if (found->objectName() == u"qvSnackBarHost") {
                ++hosts;
                QVERIFY(QMetaObject::invokeMethod(found, "hide"));
            }
            pending << found->childItems();
        }
        QVERIFY(hosts > 0);
    }

    QQuickItem *item(const char *objectName) const
    {
        return findVisible(m_window->contentItem(), QString::fromLatin1(objectName));
    }

    /// The main page's compiled types that the window holds (null until a sign-in is asked).
    QObject *mainPageTypes() const
    {
        QQuickItem *stack = item("routeStack");
        return stack && stack->parentItem()
            ? stack->parentItem()->property("mainPageTypes").value<QObject *>()
            : nullptr;
    }

    QColor pixelOf(const QImage &image, const char *objectName, QPointF at) const
    {
        QQuickItem *found = item(objectName);
        return found ? pixelAt(image, found->mapToScene(at)) : QColor();
    }

    LoginBloc *loginBloc() const
    {
        QQuickItem *view = item("loginView");
        return view ? qobject_cast<LoginBloc *>(view->property("loginBloc").value<QObject *>()) : nullptr;
    }

    void checkGradient(const QImage &image)
    {
        const QColor corner = pixelAt(image, QPointF(1, 1));
        QVERIFY2(near(corner, kGradientGreen), qPrintable(corner.name()));
        const QColor far = pixelAt(image, QPointF(m_window->width() - 2, m_window->height() - 2));
        QVERIFY2(near(far, kGradientGreen), qPrintable(far.name()));
        // A third of the way along the diagonal the gradient is white.
        const QColor middle = pixelAt(image, QPointF(m_window->width() - 10, 40));
        QVERIFY2(near(middle, kWhite), qPrintable(middle.name()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A sound server as on an agent's computer: without one the microphone check fails
        // and its alert may cover what the views are judged by.
        QString error;
        QVERIFY2(test::startWindowPeers(m_env, m_pulse, m_service, error), qPrintable(error));
        QDir().mkpath(test::artifactsDir());
        m_env.rebuild();
        // The internet is the local service here (the main page shows a dialog without it).
        appInternetChecker.setFollowSystemNetwork(false);
        appInternetChecker.setProbes(
            { ReachabilityProbe { QHostAddress(QHostAddress::LocalHost), m_service.port() } },
            std::chrono::seconds(2), std::chrono::seconds(30));
        test::runTask(appInternetChecker.ensureInitialized());
        m_app = std::make_unique<QevApp>(m_env.context.get());
        QCOMPARE(QevApp::current(), m_app.get());

        QQuickStyle::setStyle(QStringLiteral("Material"));
        Styles::loadFonts();
        m_engine = new QQmlApplicationEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Telvano/Main.qml")));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QCOMPARE(m_window->title(), QStringLiteral("Quorvanta Telvano"));
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        appDebug.setDebugMode(DebugLevel::none);
        if (m_app)
            run(m_app->authentication()->close());
        delete m_engine;
        m_engine = nullptr;
        m_app.reset();
        m_env.clear();
        m_service.stop();
    }

    // Start without a stored user: the splash, then the sign-in page a second later. The
    // splash is drawn before the start, so that a slow machine cannot miss it.
    void splashThenSignIn()
    {
        m_app->navigator()->replaceAll(AppRoutes::splash);
        QTRY_VERIFY(item("splashPage"));
        const QImage splash = grab(QStringLiteral("splash"));
        checkGradient(splash);
        QQuickItem *logo = item("quorvaLogo");
        QVERIFY(logo);
        QCOMPARE(logo->width(), 210.0);
        QCOMPARE(logo->mapToScene(QPointF(logo->width() / 2, logo->height() / 2)),
            QPointF(m_window->width() / 2.0, m_window->height() / 2.0));
        // The green disc of the logo's mark.
        const QColor mark = pixelOf(splash, "quorvaLogo", QPointF(6, logo->height() / 2));
        QVERIFY2(near(mark, kButtonGreen, 12), qPrintable(mark.name()));

        m_app->start();
        QCOMPARE(m_app->navigator()->currentName(), QStringLiteral("/"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->currentName(), QStringLiteral("/login"), 5000);
        QTRY_VERIFY(item("loginForm"));
        QVERIFY(!item("splashPage"));
        const QImage form = grab(QStringLiteral("sign-in"));
        checkGradient(form);
        const QColor button = pixelOf(form, "loginButton", QPointF(5 + 14, 10 + 24));
        QVERIFY2(near(button, kButtonGreen), qPrintable(button.name()));
        const QColor google = pixelOf(form, "googleButton", QPointF(5 + 14, 10 + 24));
        QVERIFY2(near(google, kWhite), qPrintable(google.name()));
        QVERIFY(item("privacyPolicy"));
        // A sign-in page that may never be left holds no main page types.
        QTest::qWait(500);
        QVERIFY(!mainPageTypes());
    }

    // "Sign in with Google" where no browser takes the page: the agent reads why, with the
    // page's address, and copies it to open it by hand.
    void googleSignInWithoutABrowser()
    {
        test::FakeDesktopOpener opener(test::FakeDesktopOpener::NoBrowser);
        QVERIFY(opener.isValid());
        QQuickItem *google = item("googleButton");
        QVERIFY(google);
        QTest::mouseClick(m_window, Qt::LeftButton, {},
            google->mapToScene(QPointF(google->width() / 2, google->height() / 2)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(opener.addresses().size(), 1, 10000);
        const QString address = opener.addresses().first();
        QVERIFY2(address.startsWith(QStringLiteral("https://127.0.0.1:")), qPrintable(address));
        QTRY_VERIFY_WITH_TIMEOUT(item("snackBarMessage"), 10000);
        QCOMPARE(item("snackBarMessage")->property("text").toString(),
            QStringLiteral("Not found request error occurred\n") + address);
        QCOMPARE(item("snackBarAction")->property("text").toString(), QStringLiteral("Copy"));
        grab(QStringLiteral("google-without-browser"));
        QGuiApplication::clipboard()->clear();
        QQuickItem *copy = item("snackBarAction");
        QTest::mouseClick(m_window, Qt::LeftButton, {},
            copy->mapToScene(QPointF(copy->width() / 2, copy->height() / 2)).toPoint());
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), address);
        QTRY_VERIFY(!item("snackBarMessage"));
        QVERIFY(item("loginForm"));
    }

    void accountPicker()
    {
        LoginBloc *bloc = loginBloc();
        QVERIFY(bloc);
        QQuickItem *username = item("usernameField");
        QVERIFY(username);
        // Typed on the keyboard into the real fields.
        QQuickItem *input = username->property("input").value<QQuickItem *>();
        input->forceActiveFocus();
        // The demo agent's e-mail form ("agent" alone is shorter than a user name may be).
        typeText(m_window, QStringLiteral("agent@demo.quorvanta.test"));
        QTRY_COMPARE(bloc->state().usernameText(), QStringLiteral("agent@demo.quorvanta.test"));
        // A tap beside the field ends the editing: no green outline, no cursor.
        QVERIFY(input->hasActiveFocus());
        QTest::mouseClick(
            m_window, Qt::LeftButton, {}, QPoint(m_window->width() - 6, m_window->height() - 6));
        QTRY_VERIFY(!input->hasActiveFocus());
        const QImage unfocused = grab(QStringLiteral("sign-in-field-tapped-outside"));
        const QColor outline = pixelOf(unfocused, "usernameField", QPointF(username->width() / 2, 0.5));
        QVERIFY2(!near(outline, kButtonGreen, 40), qPrintable(outline.name()));
        QCOMPARE(bloc->state().usernameText(), QStringLiteral("agent@demo.quorvanta.test"));
        item("passwordField")->property("input").value<QQuickItem *>()->forceActiveFocus();
        typeText(m_window, QStringLiteral("telvano-demo"));
        // The service takes a moment to answer: meanwhile the agent reads that it was asked.
        QVERIFY(m_service.setFault(
            QStringLiteral("qevApplicationGetSips"), Json { { "delayMs", 1500 }, { "times", 1 } }));
        // What shows the moment the picker opens (the page follows the state first).
        std::optional<QString> snackAtPicker;
        const QMetaObject::Connection watch = connect(bloc, &LoginBloc::stateChanged, this, [&] {
            if (!snackAtPicker && bloc->state().status == LoginStatus::accounts) {
                QQuickItem *message = item("snackBarMessage");
                snackAtPicker = message ? message->property("text").toString() : QString();
            }
        });
        const auto unwatch = qScopeGuard([watch] { QObject::disconnect(watch); });
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(item("snackBarMessage")
                && item("snackBarMessage")->property("text").toString() == u"Authentication in progress",
            5000);
        grab(QStringLiteral("authentication-in-progress"));
        QTRY_COMPARE_WITH_TIMEOUT(bloc->state().status, LoginStatus::accounts, 10000);
        // The notice goes as the picker opens: the agent chooses without it.
        QCOMPARE(snackAtPicker, std::optional<QString>(QString()));
        // Asked of the service: the main page's types are compiled while the agent picks.
        QVERIFY(mainPageTypes());
        QTRY_VERIFY(item("accountPicker"));
        QTRY_VERIFY(item("sipCard"));
        QVERIFY(!item("snackBarMessage"));
        const QImage picker = grab(QStringLiteral("account-picker"));
        checkGradient(picker);
        QQuickItem *card = item("sipCard");
        const QColor inside = pixelOf(picker, "sipCard", QPointF(4, card->height() / 2));
        QVERIFY2(near(inside, kWhite), qPrintable(inside.name()));
    }

    void choiceOpensTheMainPage()
    {
        QQuickItem *card = item("sipCard");
        QVERIFY(card);
        const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->currentName(), QStringLiteral("/core"), 10000);
        QTRY_VERIFY(item("corePage"));
        QVERIFY(!item("loginView"));
        QVERIFY(m_env.users->getUser());
        // The dial pad's tab first, under a white app bar.
        QQuickItem *title = item("coreTitle");
        QVERIFY(title);
        QCOMPARE(title->property("text").toString(), QStringLiteral("Dialer"));
        const QImage core = grab(QStringLiteral("main-page"));
        const QColor bar = pixelOf(core, "coreTitle", QPointF(title->width() - 2, 2));
        QVERIFY2(near(bar, kWhite), qPrintable(bar.name()));
    }

    void debugStripFollowsTheLevel()
    {
        QVERIFY(!item("debugModeMarker"));
        appDebug.setDebugMode(DebugLevel::admin);
        QTRY_VERIFY(item("debugModeMarker"));
        hideSnackBar();
        const QImage image = grab(QStringLiteral("debug-strip"));
        const QColor strip = pixelOf(image, "debugModeMarker", QPointF(2, 2));
        QVERIFY2(near(strip, kDebugStrip), qPrintable(strip.name()));
        appDebug.setDebugMode(DebugLevel::none);
        QTRY_VERIFY(!item("debugModeMarker"));
    }

    // Dialogs and sheets are routes drawn above the main page: a scrim over it, the dialog
    // centred, the sheet on the bottom edge; a tap on the scrim closes what may be dismissed.
    void dialogAndSheetRoutesOverTheMainPage()
    {
        QTRY_VERIFY(item("corePage"));
        // The next steps need the main page alone, whatever happens here.
        const auto alone = qScopeGuard([this] { m_app->navigator()->popToFirst(); });
        RouteOpener popup;
        popup.setNavigator(m_app->navigator());
        popup.setName(QStringLiteral("PopupDialog"));
        popup.setKind(RouteOpener::Dialog);
        QSignalSpy popupClosed(&popup, &RouteOpener::closed);
        popup.open({ { "picture", "qrc:/assets/images/settings/settings_gears.svg" },
            { "buttonText", "Clear cache" },
            { "message",
                "Temporary data will be deleted. This will not affect your personal files or settings" } });
        QTRY_VERIFY(item("route_PopupDialog"));
        const QImage dialog = grab(QStringLiteral("dialog-route"));
        // The scrim darkens the white page to about half.
        const QColor dimmed = pixelAt(dialog, QPointF(8, m_window->height() / 2.0));
        QVERIFY2(dimmed.red() > 90 && dimmed.red() < 140, qPrintable(dimmed.name()));
        QQuickItem *box = item("dialogBox");
        QVERIFY(box);
        // Centred, on whole pixels.
        const QPointF centre = box->mapToScene(QPointF(box->width() / 2, box->height() / 2));
        QVERIFY(qAbs(centre.x() - m_window->width() / 2.0) <= 1);
        QVERIFY(qAbs(centre.y() - m_window->height() / 2.0) <= 1);
        const QColor card = pixelOf(dialog, "dialogBox", QPointF(box->width() / 2, 20));
        QVERIFY2(near(card, kWhite), qPrintable(card.name()));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(6, 6));
        QTRY_COMPARE(popupClosed.size(), 1);
        QTRY_VERIFY(!item("route_PopupDialog"));

        RouteOpener sheet;
        sheet.setNavigator(m_app->navigator());
        sheet.setName(QStringLiteral("AddContactToExistingSheet"));
        sheet.setKind(RouteOpener::Sheet);
        QSignalSpy sheetClosed(&sheet, &RouteOpener::closed);
        sheet.open({ { "phone", "380671234567" } });
        QTRY_VERIFY(item("route_AddContactToExistingSheet"));
        const QImage sheetImage = grab(QStringLiteral("sheet-route"));
        QQuickItem *sheetBox = item("sheetBox");
        QVERIFY(sheetBox);
        QCOMPARE(sheetBox->height(), m_window->height() * 0.6);
        QCOMPARE(sheetBox->mapToScene(QPointF(0, sheetBox->height())).y(), double(m_window->height()));
        QCOMPARE(item("contactBookBox")->height(), Styles::instance().modalHeight());
        const QColor inside
            = pixelOf(sheetImage, "sheetBox", QPointF(sheetBox->width() / 2, sheetBox->height() - 4));
        QVERIFY2(near(inside, kWhite), qPrintable(inside.name()));
        QVERIFY(sheet.close(QStringLiteral("client-1")));
        QCOMPARE(sheetClosed.first().first().toString(), QStringLiteral("client-1"));
        QTRY_VERIFY(!item("route_AddContactToExistingSheet"));
        QCOMPARE(m_app->navigator()->names(), QStringList { "/core" });
    }

    void signOutReturnsToTheSignInPage()
    {
        // Sign-out is the last row of the drawer that the avatar opens.
        QQuickItem *avatar = item("coreUserAvatar");
        QVERIFY(avatar);
        QTest::mouseClick(m_window, Qt::LeftButton, {},
            avatar->mapToScene(QPointF(avatar->width() / 2, avatar->height() / 2)).toPoint());
        QTRY_VERIFY(item("logoutRow"));
        QTest::qWait(400); // the drawer slides in
        QQuickItem *logout = item("logoutRow");
        QVERIFY(logout);
        const QPointF centre = logout->mapToScene(QPointF(logout->width() / 2, logout->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->currentName(), QStringLiteral("/login"), 5000);
        QVERIFY(!m_env.users->getUser());
        QTRY_VERIFY(item("loginForm"));
        QVERIFY(loginBloc());
        QCOMPARE(loginBloc()->state(), LoginState {}); // a fresh controller for the new page
    }

    // Signed out because the SIP account is in use elsewhere: the sign-in page with the
    // alert that stays until dismissed and links to the support page.
    void sipConflictAlert()
    {
        LoginBloc *bloc = loginBloc();
        QVERIFY(bloc);
        bloc->usernameChanged(QStringLiteral("agent@demo.quorvanta.test"));
        bloc->passwordChanged(QStringLiteral("telvano-demo"));
        bloc->submit();
        QTRY_COMPARE_WITH_TIMEOUT(bloc->state().status, LoginStatus::accounts, 10000);
        const Account account = bloc->state().accounts->first();
        bloc->selectAccount(account.id(), account.sipForQev().first());
        bloc->submitAccount();
        QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->currentName(), QStringLiteral("/core"), 10000);
        run(m_env.appRepository()->logout(LogoutInitiator::sipConflict));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->currentName(), QStringLiteral("/login"), 5000);
        QTRY_VERIFY(item("snackBarMessage"));
        QQuickItem *message = item("snackBarMessage");
        QVERIFY(message->property("text").toString().contains(QStringLiteral("another device")));
        QVERIFY(message->property("text").toString().contains(QStringLiteral("support.")));
        QQuickItem *bar = message->parentItem()->parentItem();
        QVERIFY(bar->property("persistent").toBool());
        QCOMPARE(bar->property("link").toString(), appConfig.stage().support());
        const QImage image = grab(QStringLiteral("sip-conflict"));
        const QColor alert = pixelOf(image, "snackBarMessage", QPointF(-8, 0));
        QVERIFY2(near(alert, kAlert), qPrintable(alert.name()));
    }
};

QTEST_MAIN(TestXvfbShell)
#include "tst_xvfb_shell.moc"
