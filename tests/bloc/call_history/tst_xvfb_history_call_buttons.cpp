// The call buttons of the call history and of the visitors on the site in the running
// application on a real X server: each dials through the list tiles' one rule (a formatted
// number cleared of its formatting); and each page's controller lives as long as its tab.

#include "app/app_routes.h"
#include "bloc/call_history/call_history_bloc.h"
#include "bloc/clients_on_site/clients_on_site_bloc.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "repositories/call_history_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "support/local_service_fixture.h"
#include "support/main_page_window.h"
#include "support/quick_items.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWait = 20000;

const QString kFormatted = QStringLiteral("+49 (30) 555 000");
const QString kCleared = QStringLiteral("+4930555000");

Json visitorsAnswer()
{
    Json visitors = Json::object();
    visitors["v-49"]
        = Json { { "fio", "Berlin Visitor" }, { "userfield", kFormatted.toStdString() }, { "pages", "1" },
              { "current_page", "https://shop.demo.quorvanta.test/" }, { "calldate", "1700000000" },
              { "client_id", "49" }, { "session_duration", 30 }, { "qvrtaContactId", nullptr } };
    return Json { { "jsonrpc", "2.0" }, { "id", "1" }, { "result", visitors } };
}

Json myCallsAnswer()
{
    return Json::array({ Json { { "client_id", 9201 }, { "calldate", "2024-05-02 10:15:00" },
        { "caller", kFormatted.toStdString() }, { "dst", "1001" }, { "disposition", "ANSWERED" },
        { "billsec", 42 }, { "call_type", "incoming" }, { "client_name", "" }, { "qvrta_contact_id", 0 } } });
}

} // namespace

class TstXvfbHistoryCallButtons : public QObject
{
    Q_OBJECT

    MainPageWindow m_app { QStringLiteral("history-call-buttons") };

    QQuickItem *visible(const QString &name) const
    {
        return findShownItems(m_app.window()->contentItem(), name).value(0);
    }

    void showTab(int index, const QString &list)
    {
        QVERIFY(m_app.backToMainPage());
        QVERIFY(m_app.click(QStringLiteral("navItem%1").arg(index)));
        QTRY_VERIFY_WITH_TIMEOUT(visible(list) != nullptr, kWait);
        QTest::qWait(300);
    }

    template<class B> B *blocOf(const QString &view, const char *property) const
    {
        QQuickItem *item = m_app.item(view);
        return item ? qobject_cast<B *>(item->property(property).value<QObject *>()) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
        m_app.resize(400, 710);
        QVERIFY(m_app.service().setFault(
            QStringLiteral("getRealtimeUsers"), Json { { "rawBody", visitorsAnswer().dump() } }));
        QVERIFY(m_app.service().setFault(QStringLiteral("GET /api/calls/list"),
            Json { { "rawBody", myCallsAnswer().dump() }, { "contentType", "application/json" } }));
        // The lists the main page read at its start are dropped: the tabs fetch the answers above.
        AppContext &context = *m_app.environment().context;
        runTask(context.repository<CallHistoryRepository>()->dispose());
        runTask(context.repository<ClientsOnSiteRepository>()->dispose());
    }

    void cleanupTestCase() { m_app.close(); }

    void cleanup() { QVERIFY(m_app.backToMainPage()); }

    // A visitor's and a caller's formatted number is dialled cleared ("+49 (30) 555 000" was
    // handed to the SIP layer as it stood, which refuses it).
    void callButtonsDialTheClearedNumber_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("button");
        QTest::newRow("call history") << 1 << "myCallsList"
                                      << "callBackButton";
        QTest::newRow("visitors on the site") << 3 << "clientsOnSiteList"
                                              << "callVisitorButton";
    }

    void callButtonsDialTheClearedNumber()
    {
        QFETCH(int, tab);
        QFETCH(QString, list);
        QFETCH(QString, button);
        showTab(tab, list);
        QQuickItem *call = visible(button);
        QVERIFY(call);
        m_app.grab(QStringLiteral("tab-%1").arg(tab));
        const std::size_t before = m_app.agent()->placedCalls.size();
        QTest::mouseClick(m_app.window(), Qt::LeftButton, {},
            call->mapToScene(QPointF(call->width() / 2, call->height() / 2)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(m_app.agent()->placedCalls.size(), before + 1, kWait);
        const QString target = m_app.agent()->placedCalls.back().target;
        QVERIFY2(target.contains(QStringLiteral("sip:") + kCleared + u'@') || target == kCleared,
            qPrintable(target));
        // The call ends at once; the call page goes with it.
        FakeSipCall *placed = m_app.agent()->placedCalls.back().call;
        QVERIFY(placed);
        placed->emitReport(SipCallEvent::failed, 486, SipOriginator::remote);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.voip()->state().callsCount(), 0, kWait);
    }

    // The history's and the visitors' controllers are made when their tab shows and closed
    // (then deleted) when another tab replaces it; showing the tab again makes a new one.
    void eachControllerLivesAsLongAsItsPage_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("view");
        QTest::newRow("call history") << 1 << "myCallsList"
                                      << "tabCallHistory";
        QTest::newRow("visitors on the site") << 3 << "clientsOnSiteList"
                                              << "tabClientsOnSite";
    }

    void eachControllerLivesAsLongAsItsPage()
    {
        QFETCH(int, tab);
        QFETCH(QString, list);
        QFETCH(QString, view);
        const char *property = tab == 1 ? "callHistoryBloc" : "clientsOnSiteBloc";
        showTab(tab, list);
        QPointer<BlocBase> first = blocOf<BlocBase>(view, property);
        QVERIFY(first);
        QVERIFY(!first->isClosed());
        QVERIFY(m_app.click(QStringLiteral("navItem2")));
        QTRY_VERIFY_WITH_TIMEOUT(!first, kWait);
        showTab(tab, list);
        QPointer<BlocBase> second = blocOf<BlocBase>(view, property);
        QVERIFY(second);
        QVERIFY(!second->isClosed());
    }
};

QTEST_MAIN(TstXvfbHistoryCallButtons)
#include "tst_xvfb_history_call_buttons.moc"
