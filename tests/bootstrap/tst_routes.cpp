// The navigation model (pages, dialogs and sheets on one stack), the route observer, and the
// root's move between the sign-in page and the main page against the local service.

#include "app/app_routes.h"
#include "bloc/authentication/authentication_bloc.h"
#include "bloc/bloc/bloc.h"
#include "bloc/bloc/navigation_requests.h"
#include "bloc/core/core_session.h"
#include "bloc/login/login_bloc.h"
#include "bloc/provider/app_context.h"
#include "bootstrap/qev_app.h"
#include "bootstrap/qev_route_stack_model.h"
#include "data_providers/api_data_providers/app_backend_data_providers.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/authentication_repository.h"
#include "repositories/events_repository.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"
#include "ui/navigation/route_names.h"
#include "ui/navigation/route_opener.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaProperty>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace qv;

namespace {

template<class T> T run(QCoro::Task<T> task)
{
    return test::runTask(std::move(task));
}

/// A controller that only presents what it is told to.
class PresentingBloc : public Bloc<int>
{
public:
    PresentingBloc()
        : Bloc(0)
    { }
    void say(const QVariant &event) { present(event); }
};

} // namespace

class TstShellRoutes : public QObject
{
    Q_OBJECT

private:
    test::LocalServiceFixture m_service;
    test::SignInEnvironment m_env;

    // Signs the demo agent in through the application's own repository (the one the root follows).
    void signIn() { test::signInDemoAgent(*m_env.appRepository()); }

    void closeApp(QevApp &app) { run(app.authentication()->close()); }

    static RouteStackModel::RouteLookup appRouteLookup()
    {
        return [](const QString &name) -> std::optional<RouteSpec> {
            const auto routes = QevApp::getRoutes();
            const auto it = routes.find(name);
            return it == routes.end() ? std::nullopt : std::optional<RouteSpec>(it->second);
        };
    }

    // The view properties of the route on top, as the root view makes its page with them.
    static QVariantMap topProperties(QevApp &app) { return topProperties(*app.routes()); }
    static QVariantMap topProperties(RouteStackModel &model)
    {
        return model.data(model.index(model.rowCount() - 1), RouteStackModel::PropertiesRole).toMap();
    }
    static QVariant topRole(RouteStackModel &model, int role)
    {
        return model.data(model.index(model.rowCount() - 1), role);
    }
    static QStringList rowNames(RouteStackModel &model)
    {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.data(model.index(row), RouteStackModel::NameRole).toString();
        return rows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
    }
    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
    }

    void cleanup() { m_env.clear(); }

    void routeTable()
    {
        QCOMPARE(AppRoutes::names(), (QStringList { "/", "/login", "/core" }));
        const auto routes = QevApp::getRoutes();
        QStringList names;
        for (const auto &[name, route] : routes) {
            names << name;
            QCOMPARE(route.name, name);
            // A route without a view file is shown by the view type of its name.
            const QUrl view = route.view.isEmpty() ? RouteStackModel::sourceOf(name) : route.view;
            QVERIFY2(
                QFile::exists(QStringLiteral(":") + view.path()), qPrintable(name + " " + view.toString()));
        }
        // The named routes, then the pushed pages, each named after its view type.
        for (const QString &named : AppRoutes::names())
            QVERIFY2(names.contains(named), qPrintable(named));
        // Every route of the table has its name among the constants, and every constant names
        // a route that can be shown: one of the table or a view file of that name.
        const QStringList all = AppRoutes::all();
        for (const QString &name : names)
            QVERIFY2(all.contains(name), qPrintable(name));
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), all.size());
        for (const QString &name : all)
            QVERIFY2(names.contains(name) || !RouteStackModel::sourceOf(name).isEmpty(), qPrintable(name));
        // The views read the same constants, under the same names.
        RouteNames forViews;
        const QMetaObject *meta = forViews.metaObject();
        QStringList read;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            QVERIFY(!property.isWritable());
            read << property.read(&forViews).toString();
        }
        QCOMPARE(read, all);
        // The call history settings page keeps the name the links and the menu know it by.
        for (const QString &name : names) {
            if (!name.startsWith(u'/') && name != QLatin1String("CallHistorySettings")
                && !routes.at(name).view.isEmpty())
                QCOMPARE(routes.at(name).view.fileName(), name + QStringLiteral(".qml"));
        }
        // The call page uses the main page's controllers, plus its own panels and actions.
        QCOMPARE(routes.at("CallView").viewProperties,
            (QStringList { "voipBloc", "coreBloc", "powerDialerBloc", "navigator", "callPageActions",
                "insideInfoCRMBloc", "insideInfoQEVBloc" }));
        QCOMPARE(routes.at("CallView").providers.size(), std::size_t(3));
        QCOMPARE(routes.at("/").view.fileName(), QStringLiteral("SplashPage.qml"));
        QCOMPARE(routes.at("/login").view.fileName(), QStringLiteral("LoginView.qml"));
        QCOMPARE(routes.at("/login").viewProperties, QStringList { "loginBloc" });
        QCOMPARE(QevApp::supportedLocales(), (QStringList { "en", "ru", "uk", "bg", "pl" }));
    }

    void stackOperations_data()
    {
        // Each step: push:X, dialog:X, sheet:X, pop, popFirst, remove:<index>, replace:X.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("canPop");
        QTest::newRow("dialog above a page is popped first")
            << QStringList { "push:/core", "push:SettingsView", "dialog:CloseDialog", "pop" }
            << QStringList { "/core", "SettingsView" } << true;
        QTest::newRow("the first route is never popped")
            << QStringList { "push:/", "pop", "pop" } << QStringList { "/" } << false;
        QTest::newRow("remove a dialog under a sheet")
            << QStringList { "push:/core", "dialog:LostConnection", "sheet:UpdateSheet", "remove:1" }
            << QStringList { "/core", "UpdateSheet" } << true;
        QTest::newRow("pop to the first")
            << QStringList { "push:/core", "push:CallView", "dialog:Transfer", "sheet:Menu", "popFirst" }
            << QStringList { "/core" } << false;
        QTest::newRow("replace drops pages and dialogs")
            << QStringList { "push:/core", "push:CallView", "dialog:Transfer", "replace:/login" }
            << QStringList { "/login" } << false;
        QTest::newRow("remove an unknown route")
            << QStringList { "push:/core", "remove:5" } << QStringList { "/core" } << false;
    }

    void stackOperations()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        QFETCH(bool, canPop);
        AppContext context(nullptr, nullptr);
        AppNavigator &navigator = context.navigator();
        AppRouteObserver observer(&navigator);
        RouteStackModel model(&context, appRouteLookup(), nullptr);
        QSignalSpy changes(&observer, &AppRouteObserver::changed);
        std::vector<int> ids;
        for (const QString &step : steps) {
            const QString arg = step.section(u':', 1);
            if (step.startsWith("push:"))
                ids.push_back(navigator.push(arg));
            else if (step.startsWith("dialog:"))
                ids.push_back(navigator.showDialog(arg));
            else if (step.startsWith("sheet:"))
                ids.push_back(navigator.showSheet(arg));
            else if (step == "pop")
                navigator.pop();
            else if (step == "popFirst")
                navigator.popToFirst();
            else if (step.startsWith("remove:")) {
                const int index = arg.toInt();
                QCOMPARE(navigator.removeRoute(index < int(ids.size()) ? ids[index] : 9999),
                    index < int(ids.size()));
            } else if (step.startsWith("replace:"))
                ids.push_back(navigator.replaceAll(arg));
        }
        QCOMPARE(navigator.names(), expected);
        QCOMPARE(navigator.canPop(), canPop);
        QCOMPARE(observer.history(), expected);
        QVERIFY(!changes.isEmpty());
        QCOMPARE(changes.last().first().value<RouteEntry>().name, expected.last());
        // The view's model mirrors the stack, row for row.
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.data(model.index(row), RouteStackModel::NameRole).toString();
        QCOMPARE(rows, expected);
        int topPage = -1;
        for (int i = 0; i < int(navigator.routes().size()); ++i)
            if (navigator.routes()[size_t(i)].kind == RouteKind::page)
                topPage = i;
        QCOMPARE(model.topPageRow(), topPage);
    }

    // What a controller asks of the navigator: a dialog or sheet of a name already open is not
    // opened twice, a close takes the topmost route of that name wherever it lies, and a page
    // meant for the first route alone is not pushed over another page.
    void navigationRequests_data()
    {
        // The stack first, then each request: push:X, pushOverFirst:X, pushOverCore:X (only while
        // the main page is on top), dialog:X, sheet:X, close:X.
        QTest::addColumn<QStringList>("stack");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("page pushed") << QStringList { "/core" } << QStringList { "push:CallView" }
                                     << QStringList { "/core", "CallView" };
        QTest::newRow("page over the first route, once")
            << QStringList { "/core" } << QStringList { "pushOverFirst:CallView", "pushOverFirst:CallView" }
            << QStringList { "/core", "CallView" };
        QTest::newRow("page over the first route, another page above it")
            << QStringList { "/core", "SettingsView" } << QStringList { "pushOverFirst:CallView" }
            << QStringList { "/core", "SettingsView" };
        QTest::newRow("page over the main page on top")
            << QStringList { "/core" } << QStringList { "pushOverCore:CallView" }
            << QStringList { "/core", "CallView" };
        QTest::newRow("page over the main page, a dialog above it")
            << QStringList { "/core" }
            << QStringList { "dialog:LostConnectionDialog", "pushOverCore:CallView" }
            << QStringList { "/core", "LostConnectionDialog" };
        QTest::newRow("page over the main page, the sign-in page on top")
            << QStringList { "/login" } << QStringList { "pushOverCore:CallView" }
            << QStringList { "/login" };
        QTest::newRow("dialog opened once")
            << QStringList { "/core" }
            << QStringList { "dialog:LostConnectionDialog", "dialog:LostConnectionDialog" }
            << QStringList { "/core", "LostConnectionDialog" };
        QTest::newRow("sheet opened once")
            << QStringList { "/core" } << QStringList { "sheet:UpdateSheet", "sheet:UpdateSheet" }
            << QStringList { "/core", "UpdateSheet" };
        QTest::newRow("close under a page")
            << QStringList { "/core" }
            << QStringList { "dialog:LostConnectionDialog", "push:CallView", "close:LostConnectionDialog" }
            << QStringList { "/core", "CallView" };
        QTest::newRow("close of a route not open")
            << QStringList { "/core" } << QStringList { "close:CloseAppDialog" } << QStringList { "/core" };
    }

    void navigationRequests()
    {
        QFETCH(QStringList, stack);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, expected);
        AppNavigator navigator;
        for (const QString &name : stack)
            navigator.push(name);
        for (const QString &step : requests) {
            const QString name = step.section(u':', 1);
            NavigationRequest request = NavigationRequest::close(name);
            if (step.startsWith("push:"))
                request = NavigationRequest::push(name);
            else if (step.startsWith("pushOverFirst:"))
                request = NavigationRequest::pushOverFirst(name);
            else if (step.startsWith("pushOverCore:"))
                request = NavigationRequest::pushOver(AppRoutes::core, name);
            else if (step.startsWith("dialog:"))
                request = NavigationRequest::dialog(name);
            else if (step.startsWith("sheet:"))
                request = NavigationRequest::sheet(name);
            navigator.carryOut(request);
        }
        QCOMPARE(navigator.names(), expected);
    }

    // A controller's request reaches the navigator on its presentation stream, after the
    // current frame; its other presentation events are not the navigator's.
    void navigationRequestAfterTheFrame()
    {
        AppNavigator navigator;
        navigator.push(AppRoutes::core);
        PresentingBloc controller;
        followNavigationRequests(&controller, &navigator);
        controller.say(QVariant::fromValue(NavigationRequest::dialog(AppRoutes::lostConnectionDialog)));
        controller.say(QVariant(QStringLiteral("a snack bar")));
        QCOMPARE(navigator.names(), QStringList { AppRoutes::core });
        QTRY_COMPARE(navigator.names(), (QStringList { AppRoutes::core, AppRoutes::lostConnectionDialog }));
    }

    // Routes that stay keep their rows (and so their pages): only the rows of the routes that
    // come and go are inserted and removed.
    void routeModelKeepsStayingRows()
    {
        AppContext context(nullptr, nullptr);
        AppNavigator &navigator = context.navigator();
        RouteStackModel model(&context, appRouteLookup(), nullptr);
        navigator.replaceAll(AppRoutes::core);
        const QPersistentModelIndex core = model.index(0);
        QCOMPARE(model.data(core, RouteStackModel::PageRole).toString(), QStringLiteral("CorePage"));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        navigator.push(QStringLiteral("SettingsView"));
        const int dialog = navigator.showDialog(QStringLiteral("CloseDialog"));
        navigator.push(QStringLiteral("CallView"));
        QCOMPARE(model.topPageRow(), 3);
        QCOMPARE(
            model.data(model.index(1), RouteStackModel::PageRole).toString(), QStringLiteral("SettingsView"));
        QVERIFY(navigator.removeRoute(dialog));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(
            model.data(model.index(2), RouteStackModel::NameRole).toString(), QStringLiteral("CallView"));
        navigator.pop();
        navigator.pop();
        QCOMPARE(inserted.size(), 3);
        QCOMPARE(removed.size(), 3);
        QVERIFY(core.isValid());
        QCOMPARE(core.row(), 0);
        QCOMPARE(model.topPageRow(), 0);
        navigator.replaceAll(AppRoutes::login);
        QVERIFY(!core.isValid());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(
            model.data(model.index(0), RouteStackModel::PageRole).toString(), QStringLiteral("LoginView"));
    }

    void popCarriesTheResult()
    {
        AppNavigator navigator;
        navigator.push(AppRoutes::core);
        const int dialog = navigator.showDialog(QStringLiteral("ConfirmDialog"));
        QSignalSpy popped(&navigator, &AppNavigator::routePopped);
        QVERIFY(navigator.pop(QStringLiteral("accepted")));
        QCOMPARE(popped.size(), 1);
        QCOMPARE(popped.first().at(0).value<RouteEntry>().id, dialog);
        QCOMPARE(popped.first().at(0).value<RouteEntry>().kind, RouteKind::dialog);
        QCOMPARE(popped.first().at(1).toString(), QStringLiteral("accepted"));
    }

    // A dialog or sheet opened through an opener is a route of the root's stack: the model
    // draws it as what it is, the observer sees it, and every way it leaves the stack reaches
    // the opener exactly once with what it was closed with.
    void dialogAndSheetRoutes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("close"); // pop, popResult, remove, removeResult, own, replace
        QTest::addColumn<QVariant>("result");
        const QVariant none;
        const QVariant chosen = QVariantMap { { "managerId", 7 } };
        for (const auto &[kind, name] :
            { std::pair { int(RouteOpener::Dialog), QStringLiteral("PopupDialog") },
                std::pair { int(RouteOpener::Sheet), QStringLiteral("TransferDialogSheet") } }) {
            const char *tag = kind == RouteOpener::Dialog ? "dialog" : "sheet";
            QTest::addRow("%s popped", tag) << kind << name << "pop" << none;
            QTest::addRow("%s popped with a result", tag) << kind << name << "popResult" << chosen;
            QTest::addRow("%s removed", tag) << kind << name << "remove" << none;
            QTest::addRow("%s removed with a result", tag) << kind << name << "removeResult" << chosen;
            QTest::addRow("%s closed by its view", tag) << kind << name << "own" << chosen;
            QTest::addRow("%s dropped with the stack", tag) << kind << name << "replace" << none;
        }
    }

    void dialogAndSheetRoutes()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, close);
        QFETCH(QVariant, result);
        QevApp app(m_env.context.get());
        AppNavigator *navigator = app.navigator();
        AppRouteObserver &observer = m_env.context->routeObserver();
        navigator->replaceAll(AppRoutes::login);
        RouteOpener opener;
        opener.setNavigator(navigator);
        opener.setName(name);
        opener.setKind(RouteOpener::Kind(kind));
        QSignalSpy closed(&opener, &RouteOpener::closed);
        QSignalSpy seen(&observer, &AppRouteObserver::changed);

        const int id = opener.open({ { "phone", "380671234567" } });
        QVERIFY(id > 0);
        QVERIFY(opener.isOpen());
        QCOMPARE(opener.routeId(), id);
        QCOMPARE(opener.open(), id); // one route per opener
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(observer.history(), (QStringList { "/login", name }));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().first().value<RouteEntry>().id, id);
        RouteStackModel &model = *app.routes();
        QCOMPARE(topRole(model, RouteStackModel::KindRole).toInt(), kind);
        QCOMPARE(topRole(model, RouteStackModel::PageRole).toString(), name);
        QVERIFY(topRole(model, RouteStackModel::SourceRole).toUrl().path().endsWith(name + ".qml"));
        QCOMPARE(topProperties(model).value("phone").toString(), QStringLiteral("380671234567"));
        QCOMPARE(model.topPageRow(), 0); // drawn over the sign-in page

        if (close == "pop")
            QVERIFY(navigator->pop());
        else if (close == "popResult")
            QVERIFY(navigator->pop(result));
        else if (close == "remove")
            QVERIFY(navigator->removeRoute(id));
        else if (close == "removeResult")
            QVERIFY(navigator->removeRoute(id, result));
        else if (close == "own")
            QVERIFY(model.close(id, result)); // what the root view does for the view's close()
        else if (close == "replace")
            navigator->replaceAll(AppRoutes::login);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first(), result);
        QVERIFY(!opener.isOpen());
        QCOMPARE(opener.routeId(), 0);
        QCOMPARE(observer.history(), QStringList { "/login" });
        QCOMPARE(rowNames(model), QStringList { "/login" });
        QVERIFY(!opener.close(QStringLiteral("late"))); // nothing left to close
        navigator->popToFirst();
        QCOMPARE(closed.size(), 1);
        closeApp(app);
    }

    // A dialog route gets what its route names, looked up from the page under it up to the
    // root: the sheet reaches the controllers of the page that opened it.
    void dialogRouteGetsWhatItsRouteProvides()
    {
        QevApp app(m_env.context.get());
        RouteStackModel model(
            m_env.context.get(),
            [](const QString &name) -> std::optional<RouteSpec> {
                if (name == QLatin1String("ConfirmDialog")) {
                    RouteSpec route;
                    route.name = name;
                    route.view = RouteStackModel::sourceOf(QStringLiteral("PopupDialog"));
                    route.viewProperties = { QStringLiteral("loginBloc"), QStringLiteral("navigator") };
                    return route;
                }
                return appRouteLookup()(name);
            },
            app.scope());
        AppNavigator *navigator = app.navigator();
        navigator->replaceAll(AppRoutes::login);
        QObject *pageBloc = topProperties(model).value("loginBloc").value<QObject *>();
        QVERIFY(qobject_cast<LoginBloc *>(pageBloc));
        navigator->showDialog(QStringLiteral("ConfirmDialog"), { { "message", "Sure?" } });
        const QVariantMap properties = topProperties(model);
        QCOMPARE(properties.value("loginBloc").value<QObject *>(), pageBloc);
        QCOMPARE(properties.value("navigator").value<QObject *>(), navigator);
        QCOMPARE(properties.value("message").toString(), QStringLiteral("Sure?"));
        QCOMPARE(topRole(model, RouteStackModel::PageRole).toString(), QStringLiteral("PopupDialog"));
        navigator->popToFirst();
        closeApp(app);
    }

    // A view made while the rows change may open or close a route at once (a dialog host that
    // opens when it is built, a dialog that closes itself): the rows still follow the stack.
    void routesChangedWhileTheRowsChange()
    {
        AppContext context(nullptr, nullptr);
        AppNavigator &navigator = context.navigator();
        RouteStackModel model(&context, appRouteLookup(), nullptr);
        navigator.replaceAll(AppRoutes::core);
        RouteOpener host;
        host.setNavigator(&navigator);
        host.setName(QStringLiteral("LostConnectionDialog"));
        QSignalSpy closed(&host, &RouteOpener::closed);
        // The page pushed next opens a dialog while its row is being added.
        QMetaObject::Connection opening
            = connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first) {
                  if (model.data(model.index(first), RouteStackModel::NameRole).toString() == "SettingsView")
                      host.open();
              });
        navigator.push(QStringLiteral("SettingsView"));
        disconnect(opening);
        QCOMPARE(navigator.names(), (QStringList { "/core", "SettingsView", "LostConnectionDialog" }));
        QCOMPARE(rowNames(model), navigator.names());
        QVERIFY(host.isOpen());
        QCOMPARE(model.topPageRow(), 1);

        // A dialog that closes itself while its row is being added.
        RouteOpener once;
        once.setNavigator(&navigator);
        once.setName(QStringLiteral("PopupDialog"));
        QSignalSpy onceClosed(&once, &RouteOpener::closed);
        QSignalSpy onceOpenChanged(&once, &RouteOpener::isOpenChanged);
        connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first) {
            const QModelIndex index = model.index(first);
            if (model.data(index, RouteStackModel::NameRole).toString() == "PopupDialog")
                model.close(model.data(index, RouteStackModel::RouteIdRole).toInt(), QStringLiteral("done"));
        });
        QVERIFY(once.open() > 0);
        QVERIFY(!once.isOpen());
        QCOMPARE(onceClosed.size(), 1);
        QCOMPARE(onceClosed.first().first().toString(), QStringLiteral("done"));
        QCOMPARE(onceOpenChanged.size(), 0);
        QCOMPARE(rowNames(model), navigator.names());
        QCOMPARE(navigator.names(), (QStringList { "/core", "SettingsView", "LostConnectionDialog" }));
        QVERIFY(host.close());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(rowNames(model), (QStringList { "/core", "SettingsView" }));

        // A route opened while the rows of a replaced stack go (a view that leaves opens one).
        navigator.push(QStringLiteral("CallView"));
        bool reopened = false;
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [&] {
            if (!reopened) {
                reopened = true;
                navigator.showDialog(QStringLiteral("LostConnectionDialog"));
            }
        });
        navigator.replaceAll(AppRoutes::login);
        QVERIFY(reopened);
        QCOMPARE(navigator.names(), (QStringList { "/login", "LostConnectionDialog" }));
        QCOMPARE(rowNames(model), navigator.names());
        QCOMPARE(model.topPageRow(), 0);
    }

    void startWithoutUserGoesToSignInAfterASecond()
    {
        QevApp app(m_env.context.get());
        QElapsedTimer clock;
        clock.start();
        app.start();
        QCOMPARE(app.navigator()->names(), QStringList { "/" });
        QSignalSpy changes(app.navigator(), &AppNavigator::routesChanged);
        QVERIFY(changes.wait(3000));
        QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(app.navigator()->names(), QStringList { "/login" });
        QTest::qWait(1300); // the repeated status from the start-up refresh moves nothing
        QCOMPARE(changes.size(), 1);
        closeApp(app);
    }

    void startWithUserGoesToMainPageAtOnce()
    {
        signIn();
        QevApp app(m_env.context.get());
        app.start();
        QCOMPARE(app.navigator()->names(), QStringList { "/core" });
        QTRY_COMPARE(app.authentication()->runningHandlers(), 0);
        // Signing out with pages and a dialog above the main page removes them all.
        app.navigator()->push(QStringLiteral("SettingsView"));
        app.navigator()->showDialog(QStringLiteral("CloseDialog"));
        app.authentication()->logout();
        QTRY_COMPARE(app.authentication()->status(), AuthenticationStatus::unauthenticated);
        QCOMPARE(app.navigator()->depth(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(app.navigator()->names(), QStringList { "/login" }, 3000);
        closeApp(app);
    }

    void sipConflictShowsThePersistentAlert()
    {
        signIn();
        QevApp app(m_env.context.get());
        QSignalSpy alerts(&app, &QevApp::persistentAlert);
        app.start();
        QTRY_COMPARE(app.authentication()->runningHandlers(), 0);
        run(m_env.appRepository()->logout(LogoutInitiator::sipConflict));
        QTRY_COMPARE(app.authentication()->status(), AuthenticationStatus::conflictUnauthenticated);
        QCOMPARE(app.navigator()->names(), QStringList { "/core" });
        QVERIFY(alerts.wait(3000));
        QCOMPARE(app.navigator()->names(), QStringList { "/login" });
        QCOMPARE(alerts.first().at(0).toString(),
            QStringLiteral("Your SIP account is logged in from another device. If it wasn’t you, contact "));
        QCOMPARE(alerts.first().at(1).toString(), QStringLiteral("support."));
        QVERIFY(alerts.first().at(2).toUrl().isValid());
        closeApp(app);
    }

    // A preferences file set aside at start signs the agent out: the sign-in page says why,
    // where the old file is kept, and says it once.
    void setAsideStoreIsToldAtTheSignInPage_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("unreadable") << int(StoreSetAside::Reason::unreadable)
                                    << QStringLiteral(
                                           "Your saved sign-in and settings could not be read, so you "
                                           "are signed out and your settings are back to their "
                                           "defaults. The old file is kept as /kept/file.");
        QTest::newRow("made elsewhere")
            << int(StoreSetAside::Reason::otherKey)
            << QStringLiteral("Your saved sign-in and settings were made on another computer or their key is "
                              "lost, so you are signed out and your settings are back to their defaults. The "
                              "old file is kept as /kept/file.");
    }

    void setAsideStoreIsToldAtTheSignInPage()
    {
        QFETCH(int, reason);
        QFETCH(QString, text);
        m_env.storage->rememberSetAside(StoreSetAside {
            StoreSetAside::Reason(reason), QStringLiteral("/kept/file"), QString(), QString() });
        QevApp app(m_env.context.get());
        app.watchStorage(m_env.storage.get());
        QSignalSpy alerts(&app, &QevApp::persistentAlert);
        app.start();
        QTRY_COMPARE_WITH_TIMEOUT(app.navigator()->names(), QStringList { "/login" }, 3000);
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().at(0).toString(), text);
        // Signed in and out again: said once per run.
        signIn();
        QTRY_COMPARE(app.authentication()->status(), AuthenticationStatus::authenticated);
        app.authentication()->logout();
        QTRY_COMPARE_WITH_TIMEOUT(app.navigator()->names(), QStringList { "/login" }, 3000);
        QTest::qWait(100);
        QCOMPARE(alerts.size(), 1);
        closeApp(app);
    }

    // Both event channels are connected while a user is signed in, and only then.
    void eventChannelsFollowTheSignedInUser()
    {
        signIn();
        QevApp app(m_env.context.get());
        app.start();
        QVERIFY(app.session() && app.session()->isOpen());
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 1));
        QTRY_COMPARE(app.authentication()->runningHandlers(), 0);

        app.authentication()->logout();
        QTRY_COMPARE(app.authentication()->status(), AuthenticationStatus::unauthenticated);
        QVERIFY(!app.session());
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 0));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 0));

        signIn();
        QTRY_COMPARE(app.authentication()->status(), AuthenticationStatus::authenticated);
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 1));
        closeApp(app);
    }

    // A session closed while its channels are still being connected leaves none open,
    // unless a newer session has connected them since.
    void closingWhileConnectingLeavesNoChannel()
    {
        EventsRepository events(m_env.users, std::make_unique<EventsDataProvider>());
        signIn();
        {
            CoreSession session(&events, nullptr);
            session.open();
            session.close();
            QVERIFY(!session.isOpen());
        }
        QTest::qWait(500);
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 0));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 0));

        auto first = std::make_unique<CoreSession>(&events, nullptr);
        first->open();
        first.reset(); // closed at once
        CoreSession second(&events, nullptr);
        second.open();
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        QVERIFY(m_service.waitForChannels(QStringLiteral("chat"), 1));
        QTest::qWait(500); // the first session's late connection does not close them
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 1));
        second.close();
        QVERIFY(m_service.waitForChannels(QStringLiteral("notify"), 0));
    }

    // The sign-in route makes its controller when its view is made, gives it to the view, and
    // closes it when the route goes; a second visit makes a fresh one.
    void routeScopesMakeAndCloseTheirControllers()
    {
        QevApp app(m_env.context.get());
        app.navigator()->replaceAll(AppRoutes::login);
        RouteScope *scope = app.routes()->scopeOf(app.navigator()->current().id);
        QVERIFY(scope);
        QVERIFY(!scope->isCreated(QStringLiteral("loginBloc"))); // made at the first lookup
        const QVariantMap properties = topProperties(app);
        QPointer<LoginBloc> first
            = qobject_cast<LoginBloc *>(properties.value("loginBloc").value<QObject *>());
        QVERIFY(first);
        QCOMPARE(scope->get<LoginBloc>(), first.data());
        QCOMPARE(topProperties(app).value("loginBloc").value<QObject *>(), first.data()); // one per route

        // A page pushed above reaches the controllers of the page that opened it.
        app.navigator()->push(QStringLiteral("SettingsView"));
        RouteScope *pushed = app.routes()->scopeOf(app.navigator()->current().id);
        QCOMPARE(pushed->lookup(QStringLiteral("loginBloc")), first.data());
        QCOMPARE(pushed->get<AuthenticationBloc>(), app.authentication()); // the root's

        app.navigator()->replaceAll(AppRoutes::login);
        QVERIFY(first->isClosed());
        QTRY_VERIFY(!first); // deleted after its view
        QObject *second = topProperties(app).value("loginBloc").value<QObject *>();
        QVERIFY(second);
        closeApp(app);
    }

    // The main page hands its view its own scope; the history's and the visitors' controllers
    // are never shared through it: each tab's view makes its own, which goes with the view.
    void mainPageTabsMakeTheirOwnControllers()
    {
        signIn();
        QevApp app(m_env.context.get());
        app.start();
        QCOMPARE(app.navigator()->names(), QStringList { "/core" });
        auto *scope = qobject_cast<RouteScope *>(topProperties(app).value("routeScope").value<QObject *>());
        QVERIFY(scope);
        QCOMPARE(scope, app.routes()->scopeOf(app.navigator()->current().id));
        for (const char *name : { "callHistoryBloc", "clientsOnSiteBloc" }) {
            QVERIFY2(!scope->lookup(QString::fromLatin1(name)), name);
            std::unique_ptr<QObject> first = scope->makeForView(QString::fromLatin1(name));
            std::unique_ptr<QObject> second = scope->makeForView(QString::fromLatin1(name));
            QVERIFY2(first && second && first != second, name);
            QVERIFY(qobject_cast<BlocBase *>(first.get()));
            run(qobject_cast<BlocBase *>(first.get())->close());
            run(qobject_cast<BlocBase *>(second.get())->close());
        }
        QVERIFY(!scope->makeForView(QStringLiteral("voipBloc"))); // shared, not per view
        QTRY_COMPARE(app.authentication()->runningHandlers(), 0);
        app.authentication()->logout();
        QTRY_COMPARE_WITH_TIMEOUT(app.navigator()->names(), QStringList { "/login" }, 3000);
        closeApp(app);
    }

    // Signing out with pages above the main page closes every controller of their routes.
    void signOutClosesTheMainPagesControllers()
    {
        signIn();
        QevApp app(m_env.context.get());
        app.start();
        QCOMPARE(app.navigator()->names(), QStringList { "/core" });
        const QVariantMap core = topProperties(app);
        QCOMPARE(core.value("authenticationBloc").value<QObject *>(), app.authentication());
        auto *session = qobject_cast<CoreSession *>(core.value("coreSession").value<QObject *>());
        QVERIFY(session);
        QCOMPARE(session->signedInSip(), QStringLiteral("1001"));
        QTRY_COMPARE(app.authentication()->runningHandlers(), 0);
        // The main page's own controllers: they close one after another, the newest first.
        std::vector<QPointer<QObject>> mainPage;
        for (const char *name :
            { "coreBloc", "voipBloc", "dialerBloc", "contactBookBloc", "messengerBloc" }) {
            mainPage.emplace_back(core.value(QLatin1String(name)).value<QObject *>());
            QVERIFY2(mainPage.back(), name);
        }
        app.navigator()->push(AppRoutes::login); // a page with a controller of its own above
        QPointer<LoginBloc> above
            = qobject_cast<LoginBloc *>(topProperties(app).value("loginBloc").value<QObject *>());
        QVERIFY(above);
        app.authentication()->logout();
        QTRY_COMPARE_WITH_TIMEOUT(app.navigator()->names(), QStringList { "/login" }, 3000);
        QTRY_VERIFY(!above);
        // Every one of them is closed and gone before the repositories they use are (the
        // environment drops them after this test).
        for (const QPointer<QObject> &bloc : mainPage)
            QTRY_VERIFY_WITH_TIMEOUT(!bloc, 10000);
        closeApp(app);
    }
};

QTEST_GUILESS_MAIN(TstShellRoutes)
#include "tst_routes.moc"
