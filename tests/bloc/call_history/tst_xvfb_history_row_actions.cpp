// The actions strip of an open call-history row and of an open visitor row in the running
// application on a real X server: each entry opens its route on the app's navigator with what
// the row knows of its number; a client saved in the form (or through the client picker) reads
// the list again, a form left by its back arrow does not. Screenshots of the open rows at three
// widths go to the test artefacts.

#include "app/app_routes.h"
#include "bloc/call_history/call_history_bloc.h"
#include "bloc/call_history/call_history_state.h"
#include "bloc/clients_on_site/clients_on_site_bloc.h"
#include "bloc/clients_on_site/clients_on_site_state.h"
#include "bloc/contact_page_client_action/contact_page_args.h"
#include "bloc/contact_page_client_action/contact_page_client_action_bloc.h"
#include "bloc/inside_info/inside_info_args.h"
#include "bloc/provider/app_context.h"
#include "repositories/user_repository.h"
#include "support/main_page_window.h"
#include "support/quick_items.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWait = 30000;

// Two visitors with phone numbers: one the mini-CRM does not know, one it knows as card 1001.
Json visitorsAnswer()
{
    const auto visitor = [](const char *name, const char *number, const char *clientId, Json contactId) {
        return Json { { "fio", name }, { "userfield", number }, { "pages", "2" },
            { "current_page", "https://shop.demo.quorvanta.test/cart" }, { "calldate", "1700000000" },
            { "client_id", clientId }, { "session_duration", 120 },
            { "qvrtaContactId", std::move(contactId) } };
    };
    Json visitors = Json::object();
    visitors["v-55"] = visitor("Olga Visitor", "+380441230055", "55", nullptr);
    visitors["v-66"] = visitor("Known Visitor", "+380441230066", "66", 1001);
    return Json { { "jsonrpc", "2.0" }, { "id", "1" }, { "result", visitors } };
}

} // namespace

class TstXvfbHistoryRowActions : public QObject
{
    Q_OBJECT

    MainPageWindow m_app { QStringLiteral("history-row-actions") };

    QStringList routes() const { return m_app.navigator()->names(); }

    QList<QQuickItem *> items(const QString &name) const
    {
        return findShownItems(m_app.window()->contentItem(), name);
    }

    QQuickItem *visible(const QString &name) const { return items(name).value(0); }

    void clickAt(QQuickItem *target, QPointF at) const
    {
        QVERIFY(target);
        QTest::mouseClick(m_app.window(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
    }

    void clickOn(const QString &name) const
    {
        QQuickItem *target = visible(name);
        QVERIFY2(target, qPrintable(name));
        clickAt(target, QPointF(target->width() / 2, target->height() / 2));
    }

    /// The main page's tab of that navigation index, its list shown.
    void showTab(int index, const QString &list)
    {
        QVERIFY(m_app.backToMainPage());
        QVERIFY(m_app.click(QStringLiteral("navItem%1").arg(index)));
        QTRY_VERIFY_WITH_TIMEOUT(visible(list) != nullptr, kWait);
        QTest::qWait(300);
    }

    CallHistoryBloc *historyBloc() const
    {
        QQuickItem *view = m_app.item(QStringLiteral("tabCallHistory"));
        return view ? qobject_cast<CallHistoryBloc *>(view->property("callHistoryBloc").value<QObject *>())
                    : nullptr;
    }

    ClientsOnSiteBloc *visitorsBloc() const
    {
        QQuickItem *view = m_app.item(QStringLiteral("tabClientsOnSite"));
        return view
            ? qobject_cast<ClientsOnSiteBloc *>(view->property("clientsOnSiteBloc").value<QObject *>())
            : nullptr;
    }

    /// The first row of the own-calls list (or of the visitors list) whose contact id is known
    /// or not, opened: its actions strip is then shown.
    QQuickItem *openRow(const QString &tileName, bool knownClient)
    {
        const bool history = tileName == QStringLiteral("callHistoryTile");
        // The list shown first may be the one cached before the test's answers were set; the
        // rows of the fresh one follow.
        const auto matching = [&]() -> QQuickItem * {
            for (QQuickItem *tile : items(tileName)) {
                const QVariant row = tile->property("row");
                const double contactId = history ? row.value<CallHistoryRow>().contactId
                                                 : row.value<ClientOnSiteRow>().contactId;
                const QString number = history ? row.value<CallHistoryRow>().clearedNumber
                                               : row.value<ClientOnSiteRow>().clearedNumber;
                if ((contactId > 0) == knownClient && !number.isEmpty())
                    return tile;
            }
            return nullptr;
        };
        if (!QTest::qWaitFor([&] { return matching() != nullptr; }, 15000))
            return nullptr;
        QTest::qWait(200);
        if (QQuickItem *tile = matching()) {
            if (!tile->property("isExpanded").toBool())
                clickAt(tile, QPointF(tile->width() * 0.4, 24));
            const auto stripShown = [tile] {
                return tile->property("isExpanded").toBool()
                    && !findShownItems(tile, QStringLiteral("menuTile")).isEmpty();
            };
            if (!QTest::qWaitFor(stripShown, 5000))
                return nullptr;
            QTest::qWait(100);
            return tile;
        }
        return nullptr;
    }

    ContactPageClientActionBloc *formBloc() const
    {
        QQuickItem *page = m_app.item(QStringLiteral("clientFormPage"));
        return page ? qobject_cast<ContactPageClientActionBloc *>(
                   page->property("contactPageClientActionBloc").value<QObject *>())
                    : nullptr;
    }

    /// Checks the route an entry of the strip opened against what the row knows.
    void checkRoute(const QString &entry, const QString &number, const char *callerClass, double contactId,
        const QString &clientId)
    {
        const RouteEntry top = m_app.navigator()->current();
        if (entry == QStringLiteral("menuTileCreate") || entry == QStringLiteral("menuTileEdit")) {
            const auto args
                = top.arguments.value(QStringLiteral("args")).value<ContactPageClientActionArgs>();
            QVERIFY(args.callerBloc());
            QCOMPARE(args.callerBloc()->metaObject()->className(), callerClass);
            QVERIFY(!args.isDisabledSaveBtn());
            if (entry == QStringLiteral("menuTileCreate")) {
                QVERIFY(args.isCreate());
                QVERIFY(args.client());
                QCOMPARE(args.client()->contactDirections().phones().value(0).value(), number);
            } else {
                QCOMPARE(args.id(), std::optional<qint64>(qint64(contactId)));
                QCOMPARE(args.number(), std::optional<QString>(number));
            }
        } else if (entry == QStringLiteral("menuTileAddToExisting")) {
            QCOMPARE(top.arguments.value(QStringLiteral("phone")).toString(), number);
            QObject *caller = top.arguments.value(QStringLiteral("bloc")).value<QObject *>();
            QVERIFY(caller);
            QCOMPARE(caller->metaObject()->className(), callerClass);
        } else if (entry == QStringLiteral("menuTileMessage")) {
            QCOMPARE(top.arguments.value(QStringLiteral("phone")).toString(), number);
            QCOMPARE(top.arguments.value(QStringLiteral("googleClientId")).toString(), clientId);
        } else if (entry == QStringLiteral("menuTileInsideInfo")) {
            const auto args = top.arguments.value(QStringLiteral("args")).value<InsideInfoArgs>();
            QCOMPARE(args.clientId(), clientId);
        }
    }

    void shootWidths(const QString &name)
    {
        for (const int width : { 340, 400, 640 }) {
            m_app.resize(width, 710);
            QTest::qWait(250);
            m_app.grab(QStringLiteral("%1-%2").arg(name).arg(width));
        }
        m_app.resize(420, 760);
        QTest::qWait(150);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.resize(420, 760);
        // The mini-CRM actions are offered only where the project has no CRM integration.
        m_app.setCrmIntegration(false);
        QVERIFY(m_app.service().setFault(
            QStringLiteral("getRealtimeUsers"), Json { { "rawBody", visitorsAnswer().dump() } }));
        // The visitors the main page read at its start stay fresh for 5 s; the tab's first read
        // after that fetches the answer above.
        QTest::qWait(5200);
    }

    void cleanupTestCase() { m_app.close(); }

    void cleanup() { QVERIFY(m_app.backToMainPage()); }

    // Each entry of an open row's strip opens its route on the app's navigator with the row's
    // number, visitor id and mini-CRM card, and the list's controller as the form's caller.
    void stripEntryOpensItsRoute_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<bool>("knownClient");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("route");
        const QList<std::tuple<int, QString, QString, QByteArray>> pages {
            { 1, "myCallsList", "callHistoryTile", "history" },
            { 3, "clientsOnSiteList", "clientOnSiteTile", "visitor" },
        };
        for (const auto &[tab, list, tile, label] : pages) {
            const auto row = [&](const char *name, bool known, const char *entry, const char *route) {
                QTest::newRow((label + ", " + name).constData())
                    << tab << list << tile << known << QString::fromLatin1(entry)
                    << QString::fromLatin1(route);
            };
            row("create", false, "menuTileCreate", "ContactPageClientActionView");
            row("add to existing", false, "menuTileAddToExisting", "ContactBookPickClientSheet");
            row("message", false, "menuTileMessage", "SMSMessengerDialogChatView");
            row("edit", true, "menuTileEdit", "ContactPageClientActionView");
            row("visitor information", true, "menuTileInsideInfo", "InsideInfoView");
        }
    }

    void stripEntryOpensItsRoute()
    {
        QFETCH(int, tab);
        QFETCH(QString, list);
        QFETCH(QString, tile);
        QFETCH(bool, knownClient);
        QFETCH(QString, entry);
        QFETCH(QString, route);
        showTab(tab, list);
        if (QTest::currentTestFailed())
            return;
        // The fresh list can replace the rows of the cached one just after a row was opened,
        // closing it again: the row is opened anew until its strip stays.
        QPointer<QQuickItem> row;
        for (int attempt = 0; attempt < 3; ++attempt) {
            row = openRow(tile, knownClient);
            QVERIFY(row);
            QTest::qWait(300);
            if (row && visible(entry))
                break;
        }
        QVERIFY2(row && visible(entry), qPrintable(entry));
        const QVariant data = row->property("row");
        const bool history = tile == QStringLiteral("callHistoryTile");
        const QString number = history ? data.value<CallHistoryRow>().clearedNumber
                                       : data.value<ClientOnSiteRow>().clearedNumber;
        const QString clientId
            = history ? data.value<CallHistoryRow>().clientId : data.value<ClientOnSiteRow>().clientId;
        const double contactId
            = history ? data.value<CallHistoryRow>().contactId : data.value<ClientOnSiteRow>().contactId;
        QVERIFY(!number.isEmpty());
        clickOn(entry);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.navigator()->currentName(), route, 5000);
        checkRoute(
            entry, number, history ? "qv::CallHistoryBloc" : "qv::ClientsOnSiteBloc", contactId, clientId);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("route_") + route) != nullptr, 5000);
    }

    // Copy puts the row's cleared number on the clipboard.
    void copyTakesTheNumber()
    {
        showTab(1, QStringLiteral("myCallsList"));
        QPointer<QQuickItem> row = openRow(QStringLiteral("callHistoryTile"), true);
        QVERIFY(row);
        QGuiApplication::clipboard()->clear();
        clickOn(QStringLiteral("menuTileCopy"));
        QTRY_COMPARE(
            QGuiApplication::clipboard()->text(), row->property("row").value<CallHistoryRow>().clearedNumber);
    }

    // A client created from a call-history row reads the history again once the form has
    // closed with its result; a form left by its back arrow reads nothing.
    void savedFormReloadsTheHistory()
    {
        showTab(1, QStringLiteral("myCallsList"));
        CallHistoryBloc *bloc = historyBloc();
        QVERIFY(bloc);
        int loads = 0;
        const QMetaObject::Connection counting = connect(bloc, &BlocBase::stateChanged, this, [&] {
            if (bloc->state().status == CallHistoryState::Status::loading)
                ++loads;
        });
        QVERIFY(openRow(QStringLiteral("callHistoryTile"), false));
        m_app.grab(QStringLiteral("history-create-set"));

        clickOn(QStringLiteral("menuTileCreate"));
        QTRY_VERIFY_WITH_TIMEOUT(formBloc() != nullptr, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("pageBackButton")) != nullptr, kWait);
        m_app.settle();
        clickOn(QStringLiteral("pageBackButton"));
        QTRY_COMPARE(routes(), QStringList { AppRoutes::core });
        QTest::qWait(500);
        QCOMPARE(loads, 0);

        QVERIFY(openRow(QStringLiteral("callHistoryTile"), false));
        clickOn(QStringLiteral("menuTileCreate"));
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("fullNameField")) != nullptr, kWait);
        m_app.settle();
        clickOn(QStringLiteral("fullNameField"));
        for (const QChar c : QStringLiteral("Row Client"))
            QTest::keyClick(m_app.window(), c.toLatin1());
        QTRY_VERIFY_WITH_TIMEOUT(formBloc() && formBloc()->saveEnabled(), kWait);
        clickOn(QStringLiteral("saveContactButton"));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(loads >= 1, kWait);
        disconnect(counting);
    }

    // A phone added to an existing client through the picker from a visitor row closes the
    // form and the picker and reads the visitors again.
    void pickedClientReloadsTheVisitors()
    {
        showTab(3, QStringLiteral("clientsOnSiteList"));
        ClientsOnSiteBloc *bloc = visitorsBloc();
        QVERIFY(bloc);
        int loads = 0;
        const QMetaObject::Connection counting = connect(bloc, &BlocBase::stateChanged, this, [&] {
            if (bloc->state().status == ClientsOnSiteState::Status::loading)
                ++loads;
        });
        QVERIFY(openRow(QStringLiteral("clientOnSiteTile"), false));
        clickOn(QStringLiteral("menuTileAddToExisting"));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_app.navigator()->currentName(), QStringLiteral("ContactBookPickClientSheet"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("tileAddButton")) != nullptr, kWait);
        m_app.settle();
        QTest::qWait(300);
        clickOn(QStringLiteral("tileAddButton"));
        QTRY_VERIFY_WITH_TIMEOUT(formBloc() && formBloc()->saveEnabled(), kWait);
        m_app.settle();
        clickOn(QStringLiteral("saveContactButton"));
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(loads >= 1, kWait);
        disconnect(counting);
    }

    // The open rows' strips at three widths.
    void screenshots()
    {
        showTab(1, QStringLiteral("myCallsList"));
        QVERIFY(openRow(QStringLiteral("callHistoryTile"), false));
        shootWidths(QStringLiteral("history-create"));
        QVERIFY(openRow(QStringLiteral("callHistoryTile"), true));
        shootWidths(QStringLiteral("history-edit"));
        showTab(3, QStringLiteral("clientsOnSiteList"));
        QVERIFY(openRow(QStringLiteral("clientOnSiteTile"), false));
        shootWidths(QStringLiteral("visitor-create"));
    }
};

QTEST_MAIN(TstXvfbHistoryRowActions)
#include "tst_xvfb_history_row_actions.moc"
