// A page closed while its controller waits on the service: the route's scope closes the
// controller, gives up waiting for the request after its close time and lets it go; the
// answer that comes later finds the controller there, closed, and nothing is shown or stored.
// Run under the address sanitizer (a build with QV_SANITIZE), where a controller deleted under
// its request is a use after free.

#include "app/app_routes.h"
#include "bloc/bloc/bloc.h"
#include "bloc/inside_info/inside_info_args.h"
#include "bloc/inside_info/inside_info_routes.h"
#include "bloc/inside_info_crm/inside_info_crm_bloc.h"
#include "bloc/provider/app_context.h"
#include "bootstrap/qev_app.h"
#include "bootstrap/qev_route_stack_model.h"
#include "repositories/telephony_data_store_repository.h"
#include "support/demo_sign_in.h"
#include "support/local_service_fixture.h"

#include <QPointer>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

class TstBlocPageClosed : public QObject
{
    Q_OBJECT

private:
    LocalServiceFixture m_service;
    SignInEnvironment m_env;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        m_env.rebuild();
        signInDemoAgent(*m_env.appRepository());
    }

    void cleanupTestCase()
    {
        m_env.clear();
        m_service.stop();
    }

    // The caller information page asks the CRM for a number; the service answers 3 s after
    // the route's 10 s wait for its controllers has ended.
    void answerAfterThePageClosed()
    {
        const QString number = QStringLiteral("+380441112233");
        const int delay = int(BlocBase::closeTimeout.count()) + 3000;
        QVERIFY(m_service.setFault(QStringLiteral("getCallerDataFromCRM"), { { "delayMs", delay } }));
        auto *telephonyData = m_env.context->repository<TelephonyDataStoreRepository>();
        QVERIFY(telephonyData);
        const TelephonyData known = telephonyData->getTelephonyData(number);
        QevApp app(m_env.context.get());
        AppNavigator *navigator = app.navigator();
        navigator->replaceAll(AppRoutes::core);
        const int page = openInsideInfo(*navigator, InsideInfoArgs(QStringLiteral("GA1.2.3"), number));
        QVERIFY(page > 0);
        RouteScope *scope = app.routes()->scopeOf(page);
        QVERIFY(scope);
        QPointer<InsideInfoCRMBloc> crm = scope->get<InsideInfoCRMBloc>();
        QVERIFY(crm);
        crm->request(number);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_service.rpcCalls(QStringLiteral("getCallerDataFromCRM")).size() == 1, 10000);
        QCOMPARE(crm->runningHandlers(), 1);

        QVERIFY(navigator->pop());
        QTRY_VERIFY_WITH_TIMEOUT(crm->isClosed(), 1000);
        // The route gave up waiting: the controller is let go but stays while its request runs.
        QTRY_VERIFY_WITH_TIMEOUT(!crm || crm->isDeletePending(), int(BlocBase::closeTimeout.count()) + 2000);
        QVERIFY2(crm, "a controller whose request still runs is not deleted");
        QVERIFY(!app.routes()->scopeOf(page));

        // The answer: the closed controller stops at it and then goes.
        QTRY_VERIFY_WITH_TIMEOUT(!crm, 8000);
        QVERIFY(telephonyData->getTelephonyData(number) == known);
    }
};

QTEST_MAIN(TstBlocPageClosed)
#include "tst_bloc_page_closed.moc"
