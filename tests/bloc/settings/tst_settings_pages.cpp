// The settings pages' controllers as their routes make them over the application's
// repositories: each change is stored at once in the local settings, and leaving a page by
// its back button sends the whole document to the service once (local service).

#include "app/app_routes.h"
#include "bloc/settings/application/application_settings_bloc.h"
#include "bloc/settings/call_history/call_history_settings_bloc.h"
#include "bloc/settings/media/media_settings_bloc.h"
#include "bloc/settings/menu/settings_routes.h"
#include "bloc/settings/ostrel/ostrel_settings_bloc.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/settings_repository.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using namespace qv;
using namespace qv::test;

// Each test builds a scope from a page's route, drives the controller taken from it and reads the
// result back through the settings repository, so the page's state and the stored settings are
// checked separately. The environment and the local service are set up once for the whole run, and
// only the service is reset between tests, so stored settings carry over from one test to the
// next. Changes are awaited with the QTRY macros rather than expected when a setter returns. The
// last test goes through QML instead: it creates each page's view, calls its leave function and
// decodes what the service received.
class TstSettingsPages : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;

    // Looked up on each call, so no repository pointer is kept across the environment's rebuild()
    // or clear().
    SettingsRepository *settings() const { return m_env.context->repository<SettingsRepository>(); }
    Settings stored() const { return settings()->getSettings(); }

    /// A page's controller as its route makes it, under the main page's controller.
    template<class Bloc> std::unique_ptr<RouteScope> scopeOf(const RouteSpec &route, CoreBloc *core = nullptr)
    {
        std::vector<Provider> providers;
        // Without a main page the provider hands out null, which is enough for tests that drive a
        // controller and never leave the page.
        providers.push_back(
            share<CoreBloc>(QStringLiteral("coreBloc"), [core](RouteScope &) { return core; }));
        // What the application's root provides every route.
        providers.push_back(share<AppNavigator>(
            QStringLiteral("navigator"), [this](RouteScope &) { return &m_env.context->navigator(); }));
        for (const Provider &provider : route.providers)
            providers.push_back(provider);
        // The scope gets a bare pointer to the context, so it has to be gone before
        // cleanupTestCase() clears the environment.
        return std::make_unique<RouteScope>(m_env.context.get(), std::move(providers));
    }

    /// The "settings" text the service received with each upload, decoded.
    QList<Json> uploads()
    {
        QList<Json> documents;
        for (const Json &call : m_service.rpcCalls(QStringLiteral("saveSettings"))) {
            // at() throws when a key is missing, so a request of another shape fails the test
            // instead of passing as an empty document.
            const Json &params = call.at("body").at("params");
            const std::string text = params.at("settings").get<std::string>();
            const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(text));
            // With exceptions turned off, unreadable text becomes a discarded value. contains() is
            // false on it, so the caller's check of the groups fails.
            documents << Json::parse(
                decoded.isEmpty() ? QByteArray::fromStdString(text) : decoded, nullptr, false);
        }
        return documents;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The order matters: the temporary home and the running service must be there before
        // rebuild() makes the context, and the sign-in needs the repository of that new context.
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
    }

    // Runs before every test and every data row, so upload counts such as the single one expected
    // on leaving a page hold for that row alone.
    void init() { QVERIFY(m_service.reset()); }

    void cleanupTestCase()
    {
        // The context goes first, so nothing in it outlives the service it talks to.
        m_env.clear();
        m_service.stop();
    }

    void theApplicationPageStoresEachChangeAtOnce()
    {
        auto scope = scopeOf<ApplicationSettingsBloc>(applicationSettingsRoute());
        auto *bloc = scope->get<ApplicationSettingsBloc>();
        QVERIFY(bloc);
        QCOMPARE(bloc->state().lang, stored().applicationSettings().lang());

        // The setter takes a position in the language list, not a code. "pl" is at index 4, and a
        // code that is not listed, such as "de", gives -1.
        bloc->setLangAt(bloc->languageIndex(QStringLiteral("pl")));
        QTRY_COMPARE(stored().applicationSettings().lang(), QStringLiteral("pl"));
        QCOMPARE(bloc->state().lang, QStringLiteral("pl"));
        QCOMPARE(bloc->languageIndex(QStringLiteral("pl")), 4);
        QCOMPARE(bloc->languageIndex(QStringLiteral("de")), -1);

        bloc->updateAppSize(640, 480);
        QTRY_COMPARE(stored().applicationSettings().appWidth(), 640.0);
        QCOMPARE(stored().applicationSettings().appHeight(), 480.0);
        // Storing the window size must leave the language chosen before it in place, although both
        // belong to the same settings group.
        QCOMPARE(stored().applicationSettings().lang(), QStringLiteral("pl"));
        // Two changes have been stored by now and none was uploaded: storing a change and sending
        // the document are separate steps.
        QCOMPARE(m_service.rpcCalls(QStringLiteral("saveSettings")).size(), 0u);
        runTask(scope->close());
        bloc = nullptr;

        QList<bool> applied;
        // Built directly, not from the route, so that the callback can record the value in a list.
        // The list is declared first and so outlives the controller that writes to it.
        ApplicationSettingsBloc own(settings(), [&applied](bool value) { applied << value; });
        own.setAlwaysOnTop(false);
        QTRY_COMPARE(applied, QList<bool> { false });
        QVERIFY(!stored().applicationSettings().alwaysOnTop());
        QVERIFY(!own.state().alwaysOnTop);
        runTask(own.close());
    }

    void theCallHistoryPageStoresTexts()
    {
        auto scope = scopeOf<CallHistorySettingsBloc>(callHistorySettingsRoute());
        QCOMPARE(callHistorySettingsRoute().name, QStringLiteral("CallHistorySettings"));
        auto *bloc = scope->get<CallHistorySettingsBloc>();
        // Choices are made by index, so the wanted value is first looked up in the list. A value
        // that is not offered, like "45" below, would give -1.
        bloc->choosePeriod(int(CallHistorySettingsBloc::periodChoices().indexOf(QStringLiteral("60"))));
        bloc->chooseLimit(int(CallHistorySettingsBloc::limitChoices().indexOf(QStringLiteral("100"))));
        QTRY_COMPARE(stored().callHistorySettings().periodInDays(), QStringLiteral("60"));
        QTRY_COMPARE(stored().callHistorySettings().callsLimit(), QStringLiteral("100"));
        QCOMPARE(bloc->state().periodInDays, QStringLiteral("60"));
        QCOMPARE(CallHistorySettingsBloc::periodChoices().indexOf(QStringLiteral("45")), -1);
        runTask(scope->close());
    }

    void theOstrelPageStoresEveryField()
    {
        auto scope = scopeOf<OstrelSettingsBloc>(ostrelSettingsRoute());
        auto *bloc = scope->get<OstrelSettingsBloc>();
        // Five changes follow one another without waiting in between. The checks below then show
        // that no later change put back an older value of another field.
        bloc->setGeneralInfo(false);
        bloc->setAllSessions(false);
        bloc->setTopPages(false);
        bloc->chooseSessions(int(OstrelSettingsBloc::sessionsChoices().indexOf(QStringLiteral("25"))));
        bloc->choosePeriod(int(OstrelSettingsBloc::periodChoices().indexOf(QStringLiteral("14"))));
        QTRY_COMPARE(stored().ostrelSettings().periodInDays(), QStringLiteral("14"));
        QTRY_COMPARE(stored().ostrelSettings().sessionsLimit(), QStringLiteral("25"));
        QTRY_VERIFY(!stored().ostrelSettings().enabledGeneralInfo());
        QTRY_VERIFY(!stored().ostrelSettings().enabledAllSessionsForPeriod());
        QTRY_VERIFY(!stored().ostrelSettings().enabledTopPagesForPeriod());
        QTRY_COMPARE(bloc->state(), OstrelSettingsState::fromSettings(stored().ostrelSettings()));
        runTask(scope->close());
    }

    void theMediaSizeLine_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("hasFiles");
        QTest::addColumn<bool>("canClear");
        QTest::addColumn<QString>("size");
        // The rows sit around the 1024 byte limit: exactly 1024 can be cleared but does not count
        // as cached files, while 1025 does and reads "1 KB". Units step by 1024: 1,610,612,736 /
        // 1024³ is exactly 1.5, and 3,000,000 / 1024² is about 2.86, shown as "3 MB".
        QTest::newRow("0") << qint64(0) << false << false << "";
        QTest::newRow("1024") << qint64(1024) << false << true << "";
        QTest::newRow("1025") << qint64(1025) << true << true << "1 KB";
        QTest::newRow("3000000") << qint64(3'000'000) << true << true << "3 MB";
        QTest::newRow("1.5 GB") << qint64(1'610'612'736) << true << true << "1.5 GB";
    }

    void theMediaSizeLine()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, hasFiles);
        QFETCH(bool, canClear);
        QFETCH(QString, size);
        const MediaSettingsState state = MediaSettingsState::loaded(bytes, true);
        QCOMPARE(state.hasCachedFiles(), hasFiles);
        QCOMPARE(state.canClear(), canClear);
        // The text is compared only when there are files, so the empty sizes in the first two rows
        // are placeholders.
        if (hasFiles)
            QCOMPARE(state.readableSize(), size);
    }

    void theMediaPageMeasuresAndClearsTheCache()
    {
        auto scope = scopeOf<MediaSettingsBloc>(mediaSettingsRoute());
        auto *bloc = scope->get<MediaSettingsBloc>();
        QList<MediaSettingsState::Status> statuses;
        connect(bloc, &BlocBase::stateChanged, this, [&] { statuses << bloc->state().status; });
        bloc->load();
        QTRY_COMPARE(bloc->state().status, MediaSettingsState::Status::loaded);
        QVERIFY(bloc->state().allowCellular);
        bloc->setAllowCellular(false);
        QTRY_VERIFY(!stored().mediaSettings().allowCellular());
        QTRY_VERIFY(!bloc->state().allowCellular);

        // Drops the statuses recorded while loading and switching cellular use, so that the two
        // counted next come from clearing alone.
        statuses.clear();
        bloc->clearCache();
        QTRY_COMPARE(statuses.size(), 2);
        QCOMPARE(statuses,
            (QList<MediaSettingsState::Status> {
                MediaSettingsState::Status::loading, MediaSettingsState::Status::loaded }));
        QCOMPARE(bloc->state().cacheSize, qint64(0));
        runTask(scope->close());
    }

    void leavingAPageByItsBackButtonSendsTheWholeDocumentOnce_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("blocName");
        QTest::addColumn<QStringList>("more"); // what else the view is given
        QTest::newRow("application") << "ApplicationSettingsView"
                                     << "applicationSettingsBloc" << QStringList();
        QTest::newRow("notifications") << "NotificationsAndSoundsSettingsView"
                                       << "notificationsAndSoundsSettingsBloc" << QStringList();
        // The media page opens its confirmation as a dialog route.
        QTest::newRow("media") << "MediaSettingsView"
                               << "mediaSettingsBloc" << QStringList { QStringLiteral("navigator") };
        QTest::newRow("ostrel") << "OstrelSettingsView"
                                << "ostrelSettingsBloc" << QStringList();
        QTest::newRow("call history") << "CallHistorySettings"
                                      << "callHistorySettingsBloc" << QStringList();
    }

    void leavingAPageByItsBackButtonSendsTheWholeDocumentOnce()
    {
        QFETCH(QString, route);
        QFETCH(QString, blocName);
        QFETCH(QStringList, more);
        const QMap<QString, RouteSpec> routes { { applicationSettingsRoute().name,
                                                    applicationSettingsRoute() },
            { notificationsAndSoundsSettingsRoute().name, notificationsAndSoundsSettingsRoute() },
            { mediaSettingsRoute().name, mediaSettingsRoute() },
            { ostrelSettingsRoute().name, ostrelSettingsRoute() },
            { callHistorySettingsRoute().name, callHistorySettingsRoute() } };
        // An unknown name yields a default RouteSpec, which the name comparison on the next line
        // catches.
        const RouteSpec spec = routes.value(route);
        QCOMPARE(spec.name, route);
        // The lists are compared in order, so the extra names of a row must come after the three
        // common ones.
        QCOMPARE(spec.viewProperties,
            (QStringList { blocName, QStringLiteral("coreBloc"), QStringLiteral("settingsNavigation") }
                + more));

        CoreHarness core(*m_env.context);
        core.start();
        AppNavigator &navigator = m_env.context->navigator();
        // The settings open above the main page (the first route is never popped).
        if (navigator.depth() == 0)
            navigator.replaceAll(AppRoutes::core);
        // Taken after the base route is in place and before the push. With one route below, the
        // depth goes from 1 to 2, and leaving must bring it back to 1.
        const int depth = navigator.depth();
        navigator.push(route);
        // The type argument plays no part in what is built, so void serves here, where the route
        // is known only at run time.
        auto scope = scopeOf<void>(spec, core.bloc());

        // Declared after the scope and the core harness, so on an early return from a failed check
        // the view and engine are destroyed before the controllers they use.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, spec.view);
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The controllers are passed as initial properties, so they are set before the view
        // finishes its creation and its bindings can rely on them.
        const QVariantMap properties = scope->properties(spec.viewProperties);
        std::unique_ptr<QObject> view(component.createWithInitialProperties(properties));
        QVERIFY2(view, qPrintable(component.errorString()));

        QMetaObject::invokeMethod(view.get(), "leave");
        QTRY_COMPARE(core.cloudSaves, QList<bool> { true });
        QTRY_COMPARE(navigator.depth(), depth);
        // Gives a possible second upload time to arrive. Counting right after the first would not
        // show that there is only one.
        CoreHarness::settle(100);
        const QList<Json> sent = uploads();
        QCOMPARE(sent.size(), 1);
        // The whole document: every group goes.
        for (const char *group : { "applicationSettings", "notificationsAndSoundsSettings", "ostrelSettings",
                 "callHistorySettings", "voIPSettings", "mediaSettings" })
            QVERIFY2(sent.first().contains(group), group);

        // Taken down from the top: the view uses the scope's controllers, and the scope hands out
        // the core controller, so each goes before what it depends on.
        view.reset();
        runTask(scope->close());
        core.close();
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TstSettingsPages)
#include "tst_settings_pages.moc"
