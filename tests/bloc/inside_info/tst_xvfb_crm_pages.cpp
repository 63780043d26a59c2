// Draws the caller information page, the client form and both contact pages on a real X
// server, with their controllers made by their routes against the local service, at the
// three widths of the window, and keeps the screenshots as test artefacts.
#include "bloc/contact_page/contact_page_args.h"
#include "bloc/contact_page/contact_page_routes.h"
#include "bloc/contact_page_client_action/contact_page_client_action_bloc.h"
#include "bloc/contact_page_client_action/contact_page_client_action_routes.h"
#include "bloc/inside_info/inside_info_args.h"
#include "bloc/inside_info/inside_info_routes.h"
#include "bloc/inside_info_crm/inside_info_crm_bloc.h"
#include "bloc/inside_info_qev/inside_info_qev_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/provider/route_scope.h"
#include "support/demo_sign_in.h"
#include "support/domain_api_support.h"
#include "support/frame_swaps.h"
#include "support/quick_items.h"
#include "support/test_support.h"
#include "ui/painting/styles_qml.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace qv;

namespace {

// Puts one page at a time into a shared window, waits until its data is there, and saves a picture
// at each of three widths. Each test opens a route scope, takes its controllers from it, hands
// them to shoot() as page properties and closes the scope afterwards. shoot() does the common work
// and takes up to three callbacks: ready is polled first, prepare runs once, check runs after each
// picture. The helpers insight() and direction() build sample data. The engine and window last for
// the whole run, while the service data and the sign-in are renewed for each test. This limit is
// in milliseconds, 20 seconds for ready to come true.
constexpr int kWait = 20000;

// Builds the answer through the model classes and their toJson(), not as handwritten JSON, so its
// keys are the ones the model itself writes.
Json insight()
{
    // All dates below are offsets in seconds from this single reading of the clock. The page view
    // is 300 seconds old and the call 200, so the call comes 100 seconds after the page view in
    // the same visit, whatever day the test runs.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    SessionData::Fields page;
    page.date = now - 300;
    page.title = QStringLiteral("Pricing and plans for small teams");
    page.time = 95;
    page.type = QStringLiteral("pageview");
    page.path = QStringLiteral("shop.demo.quorvanta.test/pricing");
    SessionData::Fields call;
    call.callee = QStringLiteral("1001");
    call.caller = QStringLiteral("+380441230007");
    call.date = now - 200;
    call.duration = 42;
    call.status = QStringLiteral("answered");
    call.type = QStringLiteral("call");
    SummarySession::Fields summary;
    summary.browser = QStringLiteral("Firefox");
    summary.dateOfSession = now - 300;
    summary.device = QStringLiteral("desktop");
    summary.operatingSystem = QStringLiteral("Windows");
    summary.city = QStringLiteral("Berlin");
    summary.countryIso = QStringLiteral("DE");
    UTMSession::Fields utm;
    utm.campaign = QStringLiteral("winter");
    utm.medium = QStringLiteral("cpc");
    utm.source = QStringLiteral("google");
    const Session visit({ SessionData(page), SessionData(call) }, SummarySession(summary), UTMSession(utm));
    PageView::Fields top;
    top.count = 7;
    top.lastIner = now - 3600;
    top.path = QStringLiteral("shop.demo.quorvanta.test/pricing");
    top.time = 240;
    top.title = QStringLiteral("Pricing");
    InsideInfo::Fields info;
    info.device = QStringLiteral("desktop");
    info.browser = QStringLiteral("Firefox");
    info.city = QStringLiteral("Berlin");
    info.countryIso = QStringLiteral("DE");
    info.source = QStringLiteral("google");
    info.medium = QStringLiteral("cpc");
    info.campaign = QStringLiteral("winter");
    info.term = QStringLiteral("crm");
    info.operatingSystem = QStringLiteral("Windows");
    // These totals are set by hand and not counted from the list below: three sessions and two
    // calls for the period, while allSessions holds a single visit with one call.
    info.sessionsForPeriod = 3;
    info.forPeriodCalls = 2;
    info.topPageviews = { PageView(top) };
    info.allSessions = { visit };
    return InsideInfo(info).toJson();
}

// The resource path is derived from the id, so the two cannot disagree: id 2 gives
// "/contact_directions/2". The name is the same for all entries, which leaves type and value to
// tell them apart.
ClientContact direction(qint64 id, ClientContactType type, const QString &value)
{
    ClientContact::Fields f;
    f.atId = QStringLiteral("/contact_directions/") + QString::number(id);
    f.id = id;
    f.type = type;
    f.name = QStringLiteral("work");
    f.value = value;
    return ClientContact(f);
}

} // namespace

// The order of work matters to anyone adding a test: make the scope, call shoot() as often as
// needed, then close the scope. shoot() deletes its page before it returns, so no page outlives
// the controllers it points to.
class TestXvfbCrmPages : public QObject
{
    Q_OBJECT

    test::LocalServiceFixture m_service;
    test::SignInEnvironment m_env;
    // Owned by this test object as its QObject parent. The window below is a root object of the
    // engine and belongs to it, so neither is deleted by hand.
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;

    /// Shows the page of `view` with `properties`, grabs it at each width and removes it.
    void shoot(const QString &view, const QVariantMap &properties, const QString &name,
        const std::function<bool()> &ready, const std::function<void(QQuickItem *page)> &check = {},
        const std::function<void(QQuickItem *page)> &prepare = {})
    {
        QQmlComponent component(m_engine, QUrl(view));
        // Checked apart from the creation below, so that a QML syntax or import error is reported
        // with its own text and not as a page that could not be made.
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject *made = component.createWithInitialProperties(properties);
        QVERIFY2(made, qPrintable(component.errorString()));
        auto *page = qobject_cast<QQuickItem *>(made);
        QVERIFY(page);
        // Called through a QQuickWindow pointer, contentItem() is the root of the scene. The page
        // therefore sits at the window's origin, and scene coordinates in the checks can be
        // compared directly with the page's width.
        page->setParentItem(m_window->contentItem());
        QVERIFY(QTest::qWaitFor(ready, kWait));
        // Runs once, after the data is ready and before the first width. What it opens stays open
        // for all three pictures, so it is also laid out anew at each width.
        if (prepare)
            prepare(page);
        for (const int width : { 320, 400, 800 }) {
            m_window->resize(width, 710);
            // Nothing ties the page's size to the window, so it is set together with it. Otherwise
            // the page would keep its old width in a resized window.
            page->setSize(QSizeF(width, 710));
            QTest::qWait(300);
            // Starts watching before the update is requested, so the frame that answers the
            // request is not missed. grabWindow() then follows a frame drawn at the new size.
            qv::test::FrameSwaps swapped(m_window);
            m_window->requestUpdate();
            swapped.wait(2000);
            const QImage image = m_window->grabWindow();
            QVERIFY(!image.isNull());
            // The name and width make the file name, for example "crm_client_form_320.png", so
            // each call of shoot() needs a name of its own or it overwrites an earlier picture.
            QVERIFY(image.save(test::artifactsDir() + QStringLiteral("/crm_%1_%2.png").arg(name).arg(width)));
            if (check)
                check(page);
        }
        // The page was created without an owner and is still a child of the shared window. Left
        // there, it would lie under or over the next page.
        delete made;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        // Must come before the engine loads the inline window below, which already imports Qt
        // Quick Controls and fixes the style for the process.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        Styles::loadFonts();
        m_engine = new QQmlApplicationEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine->loadData("import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 400; height: "
                           "710; visible: true }");
        // Errors in the inline QML show up as an empty list of root objects, so this has to be
        // checked before first() is used.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // QImage::save() does not create directories, so the folder must exist before the first
        // picture.
        QDir().mkpath(test::artifactsDir());
    }
    void cleanupTestCase() { m_service.stop(); }
    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        test::signInDemoAgent(*m_env.repository);
    }
    void cleanup() { m_env.clear(); }

    void callerInformationPage()
    {
        // The answer is put in place before the controllers are made, so none of their requests
        // can go out ahead of it.
        QVERIFY(m_service.setFault(QStringLiteral("getQevOstrelData"), Json { { "result", insight() } }));
        RouteScope scope(m_env.context.get(), insideInfoRoute().providers);
        auto *crm = scope.get<InsideInfoCRMBloc>();
        auto *qev = scope.get<InsideInfoQEVBloc>();
        const InsideInfoArgs args(
            QStringLiteral("88"), QStringLiteral("+380441230007"), QStringLiteral("1008"));
        shoot(QStringLiteral("qrc:/qt/qml/Telvano/InsideInfo/InsideInfoView.qml"),
            { { "insideInfoCRMBloc", QVariant::fromValue(crm) },
                { "insideInfoQEVBloc", QVariant::fromValue(qev) }, { "args", QVariant::fromValue(args) } },
            QStringLiteral("inside_info"), [&] {
                // Two controllers feed the page and either may finish first. Waiting for both
                // keeps a half-loaded page out of the pictures.
                return crm->state().status == InsideInfoCRMState::Status::loaded
                    && qev->state().status == InsideInfoQEVState::Status::loaded;
            });
        // Closed only now, when shoot() has deleted the page that used both controllers.
        test::runTask(scope.close());
    }

    // A caller that neither the CRM nor the visitor insight knows: the number as the title,
    // no links, and "No ostrel info" under it.
    void callerInformationPageForAnUnknownCaller()
    {
        // An empty object is a successful answer with nothing in it, so the controller is expected
        // to reach loaded and not an error state.
        QVERIFY(m_service.setFault(
            QStringLiteral("getCallerDataFromCRM"), Json { { "result", Json::object() } }));
        RouteScope scope(m_env.context.get(), insideInfoRoute().providers);
        auto *crm = scope.get<InsideInfoCRMBloc>();
        auto *qev = scope.get<InsideInfoQEVBloc>();
        // The last argument given in the test above is left out here, so the page is also drawn
        // with that argument at its default.
        const InsideInfoArgs args(QStringLiteral("unknown"), QStringLiteral("+380441239876"));
        shoot(QStringLiteral("qrc:/qt/qml/Telvano/InsideInfo/InsideInfoView.qml"),
            { { "insideInfoCRMBloc", QVariant::fromValue(crm) },
                { "insideInfoQEVBloc", QVariant::fromValue(qev) }, { "args", QVariant::fromValue(args) } },
            QStringLiteral("inside_info_unknown"), [&] {
                return crm->state().status == InsideInfoCRMState::Status::loaded
                    && qev->state().status == InsideInfoQEVState::Status::loaded;
            });
        // The page is already deleted at this point, but the scope is still open, so the
        // controllers keep the content that was on display.
        QVERIFY(!crm->content().title.isEmpty());
        QVERIFY(crm->content().number.isEmpty()); // the title already is the number
        QVERIFY(qev->content().isEmptyData);
        test::runTask(scope.close());
    }

    void clientForm()
    {
        RouteScope scope(m_env.context.get(), contactPageClientActionRoute().providers);
        auto *bloc = scope.get<ContactPageClientActionBloc>();
        // Passes a null pointer and the id 1001, so the form is not given a ready-made client. The
        // pictures wait until the controller reports that it has loaded.
        const auto args = ContactPageClientActionArgs::edit(false, false, nullptr, 1001);
        shoot(QStringLiteral("qrc:/qt/qml/Telvano/ContactPageClientAction/ContactPageClientActionView.qml"),
            { { "contactPageClientActionBloc", QVariant::fromValue(bloc) },
                { "args", QVariant::fromValue(args) },
                { "navigator", QVariant::fromValue<QObject *>(&m_env.context->navigator()) } },
            QStringLiteral("client_form"), [&] { return bloc->state().isLoaded(); });
        test::runTask(scope.close());
    }

    void contactPages()
    {
        // One scope serves the client page and the employee page further down: both views take the
        // same controller, which is looked up by its name.
        RouteScope scope(m_env.context.get(), contactPageClientRoute().providers);
        auto *controller = scope.lookup(QStringLiteral("contactPageController"));
        Client::Fields f;
        f.id = 1001;
        f.fullName = QStringLiteral("Anna Bondar");
        f.googleClientId = QStringLiteral("GA1.1.1001");
        // Three separate lists, in the order phone, email, messenger. Each holds one entry, so
        // each kind of contact has something to draw.
        f.contactDirections
            = ClientContacts({ direction(1, ClientContactType::phone, QStringLiteral("+380441230000")) },
                { direction(2, ClientContactType::email, QStringLiteral("anna@example.org")) },
                { direction(3, ClientContactType::messenger, QStringLiteral("https://t.me/anna_bondar")) });
        // The arguments carry the whole client, so there is no loading to wait for and the ready
        // callbacks below simply return true.
        const ContactPageClientArgs clientArgs(Client(f), false);
        shoot(
            QStringLiteral("qrc:/qt/qml/Telvano/ContactPage/ContactPageClientView.qml"),
            { { "contactPageController", QVariant::fromValue(controller) },
                { "args", QVariant::fromValue(clientArgs) } },
            QStringLiteral("client_page"), [] { return true; },
            [](QQuickItem *page) {
                // The menu stands in the app bar, at its right end.
                QQuickItem *menu = test::findItem(page, QStringLiteral("clientMenuButton"), true);
                QVERIFY(menu);
                const QRectF box = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
                // Scene coordinates again. The button must end within the top 56 pixels, and its
                // right edge must lie within 60 pixels of the page's: between 260 and 320 at width
                // 320, between 740 and 800 at width 800.
                QVERIFY2(
                    box.bottom() <= 56 && box.right() >= page->width() - 60 && box.right() <= page->width(),
                    qPrintable(QStringLiteral("menu at %1,%2 %3x%4")
                                   .arg(box.x())
                                   .arg(box.y())
                                   .arg(box.width())
                                   .arg(box.height())));
            });

        // The same page a second time under another name. The prepare callback at the end opens
        // the dialog first, and the check in front of it then runs at all three widths.
        shoot(
            QStringLiteral("qrc:/qt/qml/Telvano/ContactPage/ContactPageClientView.qml"),
            { { "contactPageController", QVariant::fromValue(controller) },
                { "args", QVariant::fromValue(clientArgs) } },
            QStringLiteral("client_remove_dialog"), [] { return true; },
            [](QQuickItem *page) {
                // Both answers stay whole inside the window, however narrow.
                auto *dialog = page->findChild<QObject *>(QStringLiteral("removeContactDialog"));
                // A popup is a QObject and not an item, and what it shows is drawn in the window's
                // overlay, outside the page's visual tree. The search for the buttons therefore
                // starts at the dialog's own content item.
                auto *content = dialog->property("contentItem").value<QQuickItem *>();
                QVERIFY(content);
                for (const char *name : { "confirmRemoveButton", "cancelRemoveButton" }) {
                    QQuickItem *button = test::findItem(content, QString::fromLatin1(name), true);
                    QVERIFY2(button, name);
                    const QRectF box
                        = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
                    // Only the horizontal edges are checked, as width is what changes between
                    // pictures. The page is as wide as the window, so its width is the limit, 320
                    // at the narrowest.
                    QVERIFY2(box.left() >= 0 && box.right() <= page->width(), name);
                }
            },
            [](QQuickItem *page) {
                auto *dialog = page->findChild<QObject *>(QStringLiteral("removeContactDialog"));
                QVERIFY(dialog);
                // Called by name through the meta-object, as the dialog is known here only as a
                // QObject. The result is verified, since a misspelt or missing method is reported
                // only by a false return.
                QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
            });

        Employee::Fields e;
        e.fio = QStringLiteral("Maria Example");
        e.extensionNumber = QStringLiteral("1003");
        e.email = QStringLiteral("maria@demo.quorvanta.test");
        // Two lists here, the SIP name first and the phone number second, each with one entry.
        e.directions
            = EmployeeContacts({ EmployeeContact(EmployeeContactType::sip, QStringLiteral("maria.example")) },
                { EmployeeContact(EmployeeContactType::phone, QStringLiteral("+380441239999")) });
        const ContactPageArgs employeeArgs(Employee(e), false);
        shoot(QStringLiteral("qrc:/qt/qml/Telvano/ContactPage/ContactPageView.qml"),
            { { "contactPageController", QVariant::fromValue(controller) },
                { "args", QVariant::fromValue(employeeArgs) } },
            QStringLiteral("employee_page"), [] { return true; });
        // The controller was shared by all three shoot() calls above, so the scope may close only
        // after the last of them.
        test::runTask(scope.close());
    }
};

QTEST_MAIN(TestXvfbCrmPages)
#include "tst_xvfb_crm_pages.moc"
