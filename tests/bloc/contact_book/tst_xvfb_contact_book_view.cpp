// The contact book in the running application on a real X server: the main page's contacts
// tab over the "/core" route's one contact book (the local service behind it, the scriptable
// user agent on the line) and the pickers opened over it as the call page and the chats open
// them. Screenshots of each tab and picker at three widths are kept as test artefacts.

#include "app/app_routes.h"
#include "bloc/contact_book/contact_book_bloc.h"
#include "bloc/contact_page/contact_page_routes.h"
#include "bloc/contact_page_client_action/client_card_actions.h"
#include "bloc/provider/app_context.h"
#include "bloc/voip/voip_bloc.h"
#include "models/mini_crm/text_field_data.h"
#include "repositories/contact_book_repository.h"
#include "repositories/mini_crm_repository.h"
#include "support/main_page_window.h"
#include "support/quick_items.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

class TstXvfbContactBookView : public QObject
{
    Q_OBJECT

private:
    MainPageWindow m_app { QStringLiteral("contact-book") };

    ContactBookBloc *bloc() const
    {
        QQuickItem *tab = m_app.item(QStringLiteral("tabContactBook"));
        return tab ? qobject_cast<ContactBookBloc *>(tab->property("contactBookBloc").value<QObject *>())
                   : m_bloc.data();
    }
    QPointer<ContactBookBloc> m_bloc;

    QStringList routes() const { return m_app.navigator()->names(); }

    /// The visible items of that name, in scene order, under `within` (the whole window when
    /// none is given).
    QList<QQuickItem *> items(const QString &name, QQuickItem *within = nullptr) const
    {
        return findShownItems(within ? within : m_app.window()->contentItem(), name);
    }

    QQuickItem *in(const QString &sheet, const QString &name) const
    {
        QQuickItem *root = m_app.item(sheet);
        return root ? items(name, root).value(0) : nullptr;
    }

    void clickOn(QQuickItem *target) const
    {
        QVERIFY(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_app.window(), Qt::LeftButton, {}, centre.toPoint());
    }

    void typeText(const QString &text) const
    {
        for (const QChar c : text)
            QTest::keyClick(m_app.window(), c.toLatin1());
    }

    /// The end button of the employee row with that extension, in the named sheet.
    QQuickItem *rowButton(const char *sheetName, const QString &name, const QString &extension) const
    {
        QQuickItem *sheet = m_app.item(QString::fromLatin1(sheetName));
        if (!sheet)
            return nullptr;
        for (QQuickItem *button : items(name, sheet)) {
            if (button->property("number").toString() == extension
                || button->property("veskId").toString() == extension)
                return button;
        }
        return nullptr;
    }

    QString snackText() const { return m_app.snackText(); }

    void showTab(const char *tab)
    {
        QVERIFY(m_app.click(QString::fromLatin1(tab)));
        QTest::qWait(350);
    }

    /// A call-history row's actions on the main page, over the application's navigator, for the
    /// number "+380441230001"; the openers are the page's, as a list page hands them on.
    QQuickItem *makeMenuTile(double contactId, const QString &clientId, bool crm)
    {
        QQmlEngine *engine = qmlEngine(m_app.window());
        if (!engine)
            return nullptr;
        QQmlComponent component(engine);
        component.setData(
            "import QtQuick\nimport Telvano.ContactBook\nMenuTile { objectName: \"testMenuTile\" }",
            QUrl(QStringLiteral("qrc:/tests/MenuTileHost.qml")));
        auto *cardActions = new ClientCardActions();
        cardActions->setNavigator(m_app.navigator());
        cardActions->setProperty("crmIntegrationExists", crm);
        cardActions->setProperty("projectId", 101.0);
        QObject *made = component.createWithInitialProperties(
            { { QStringLiteral("cardActions"), QVariant::fromValue<QObject *>(cardActions) },
                { QStringLiteral("contactId"), contactId }, { QStringLiteral("clientId"), clientId },
                { QStringLiteral("number"), QStringLiteral("+380441230001") } });
        if (!made)
            qWarning("%s", qPrintable(component.errorString()));
        auto *tile = qobject_cast<QQuickItem *>(made);
        if (!tile) {
            delete cardActions;
            return nullptr;
        }
        cardActions->setParent(tile);
        tile->setParentItem(m_app.window()->contentItem());
        tile->setPosition(QPointF(0, 300));
        tile->setWidth(420);
        tile->setZ(1000);
        QTest::qWait(100);
        return tile;
    }

    int callsCount() const { return m_app.voip()->state().callsCount(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        m_app.lineUp();
        QVERIFY(m_app.click(QStringLiteral("navItem4")));
        QTRY_VERIFY(m_app.item(QStringLiteral("tabContactBook")));
        m_bloc = bloc();
        QVERIFY(m_bloc);
        QTRY_VERIFY_WITH_TIMEOUT(m_bloc->viewState().status == ContactBookViewState::Status::loaded, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!items(QStringLiteral("clientRow")).isEmpty(), 15000);
    }

    void cleanupTestCase() { m_app.close(); }

    void init() { QVERIFY(m_app.backToMainPage()); }

    // A binding to the contact book's state shows each new state, not the one before it.
    void bindingsFollowTheState()
    {
        QQmlComponent component(qmlEngine(m_app.window()));
        component.setData("import QtQuick\nimport Telvano.ContactBook\nQtObject { required property "
                          "ContactBookBloc bloc; property bool online: bloc.state.onlyOnline }",
            QUrl(QStringLiteral("qrc:/tests/StateProbe.qml")));
        std::unique_ptr<QObject> probe(component.createWithInitialProperties(
            { { QStringLiteral("bloc"), QVariant::fromValue<QObject *>(bloc()) } }));
        QVERIFY2(probe, qPrintable(component.errorString()));
        QVERIFY(probe->property("online").toBool());
        bloc()->setOnlyOnline(false);
        QTRY_VERIFY(!bloc()->viewState().onlyOnline);
        QVERIFY(!probe->property("online").toBool());
        bloc()->setOnlyOnline(true);
        QTRY_VERIFY(bloc()->viewState().onlyOnline);
        QVERIFY(probe->property("online").toBool());
    }

    // The contacts tab shows the three tabs; each tab tells the controller it is shown.
    void contactsTabShowsThreeTabs()
    {
        QVERIFY(m_app.item(QStringLiteral("clientsTab")));
        QVERIFY(m_app.item(QStringLiteral("employeesTab")));
        QVERIFY(m_app.item(QStringLiteral("departmentsTab")));
        showTab("departmentsTab");
        QTRY_COMPARE(bloc()->viewState().currentMainTabIndex, 2);
        showTab("clientsTab");
        QTRY_COMPARE(bloc()->viewState().currentMainTabIndex, 0);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 340;
        QTest::newRow("default") << 420;
        QTest::newRow("wide") << 900;
    }

    void screenshots()
    {
        QFETCH(int, width);
        const QString tag = QString::number(width);
        m_app.resize(width, 760);
        showTab("clientsTab");
        m_app.grab(QStringLiteral("clients-") + tag);
        clickOn(items(QStringLiteral("clientName")).value(0));
        QTest::qWait(500);
        m_app.grab(QStringLiteral("clients-open-") + tag);
        clickOn(items(QStringLiteral("clientName")).value(0));
        showTab("employeesTab");
        bloc()->setOnlyOnline(false);
        QTRY_VERIFY(!bloc()->viewState().onlyOnline);
        QTRY_COMPARE(items(QStringLiteral("employeeName")).size(), 4);
        m_app.grab(QStringLiteral("employees-") + tag);
        bloc()->setOnlyOnline(true);
        QTRY_VERIFY(bloc()->viewState().onlyOnline);
        showTab("departmentsTab");
        m_app.grab(QStringLiteral("departments-") + tag);

        m_app.navigator()->showSheet(QStringLiteral("NewCallSheet"));
        QTRY_VERIFY(m_app.item(QStringLiteral("newCallSheet")));
        m_app.grab(QStringLiteral("new-call-") + tag);
        QVERIFY(m_app.backToMainPage());
        m_app.navigator()->showSheet(QStringLiteral("TransferCallSheet"));
        QTRY_VERIFY(m_app.item(QStringLiteral("transferCallSheet")));
        QTRY_VERIFY(in(QStringLiteral("transferCallSheet"), QStringLiteral("employeeName")));
        m_app.grab(QStringLiteral("transfer-call-") + tag);
        QVERIFY(m_app.backToMainPage());
        m_app.navigator()->showSheet(QStringLiteral("ContactBookTransferDialogSheet"),
            { { QStringLiteral("dialogId"), QStringLiteral("d-1") } });
        QTRY_VERIFY(m_app.item(QStringLiteral("contactBookTransferDialogSheet")));
        m_app.grab(QStringLiteral("transfer-dialog-") + tag);
        clickOn(rowButton("contactBookTransferDialogSheet", QStringLiteral("tileTransferDialogButton"),
            QStringLiteral("vesk-5003")));
        QTRY_VERIFY(m_app.item(QStringLiteral("transferDialogModal")));
        m_app.grab(QStringLiteral("accompanying-message-") + tag);
        QVERIFY(m_app.backToMainPage());
        m_app.navigator()->showSheet(QStringLiteral("ContactBookPickClientSheet"),
            { { QStringLiteral("phone"), QStringLiteral("+380441239999") } });
        QTRY_VERIFY(m_app.item(QStringLiteral("contactBookPickClientSheet")));
        m_app.grab(QStringLiteral("pick-client-") + tag);
        QVERIFY(m_app.backToMainPage());
        m_app.resize(420, 760);
        showTab("clientsTab");
    }

    // A client's avatar opens its contact page (and leaves the row closed); the open row's
    // "Info" opens it too, and "Edit" is offered only without a CRM integration; an
    // employee's avatar opens the colleague's page.
    void rowsOpenTheirPages()
    {
        showTab("clientsTab");
        clickOn(items(QStringLiteral("clientAvatar")).value(0));
        QTRY_COMPARE(routes().last(), QStringLiteral("ContactPageClientView"));
        QVERIFY(m_app.backToMainPage());
        // The page that left is still sliding away over the list.
        QTest::qWait(800);
        QQuickItem *row = items(QStringLiteral("clientRow")).value(0);
        QVERIFY(!row->property("isExpanded").toBool());

        clickOn(items(QStringLiteral("clientName")).value(0));
        QTRY_VERIFY(row->property("isExpanded").toBool());
        QCOMPARE(
            m_app.item(QStringLiteral("clientEdit")) != nullptr, !bloc()->viewState().crmIntegrationExists);
        QTest::qWait(400);
        clickOn(m_app.item(QStringLiteral("clientInfo")));
        QTRY_COMPARE(routes().last(), QStringLiteral("ContactPageClientView"));
        QVERIFY(m_app.backToMainPage());
        clickOn(items(QStringLiteral("clientName")).value(0));
        QTRY_VERIFY(!row->property("isExpanded").toBool());

        showTab("employeesTab");
        clickOn(items(QStringLiteral("employeeAvatar")).value(0));
        QTRY_COMPARE(routes().last(), QStringLiteral("ContactPageView"));
        QVERIFY(m_app.backToMainPage());
        showTab("clientsTab");
    }

    // A client deleted from its page leaves the list as the page closes, without a reload
    // by hand.
    void deletedClientLeavesTheList()
    {
        showTab("clientsTab");
        QTRY_VERIFY(!bloc()->viewState().clients.isEmpty());
        const double id = bloc()->viewState().clients.first().id;
        clickOn(items(QStringLiteral("clientAvatar")).value(0));
        QTRY_COMPARE(routes().last(), QStringLiteral("ContactPageClientView"));
        auto *book = m_app.environment().context->repository<ContactBookRepository>();
        QVERIFY(runTask(book->removeClientContact(qint64(id))));
        // The page closes as it does after its own deletion.
        QVERIFY(m_app.navigator()->pop(clientRemovedResult(qint64(id))));
        const auto listed = [this, id] {
            const auto clients = bloc()->viewState().clients;
            return std::any_of(clients.cbegin(), clients.cend(), [id](const auto &c) { return c.id == id; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(!listed(), 5000);
        QVERIFY(m_app.backToMainPage());
    }

    // One or two characters search nothing; three search 750 ms after the last keystroke;
    // an emptied box searches "".
    void searchWaitsForThreeCharacters()
    {
        showTab("employeesTab");
        QQuickItem *box = items(QStringLiteral("contactBookSearch")).value(0);
        QVERIFY(box);
        auto *field = qvariant_cast<QQuickItem *>(box->property("field"));
        QVERIFY(field);
        field->forceActiveFocus();
        typeText(QStringLiteral("iv"));
        QTest::qWait(1200);
        QCOMPARE(bloc()->viewState().search, QString());
        typeText(QStringLiteral("a"));
        QTest::qWait(300);
        QCOMPARE(bloc()->viewState().search, QString());
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().search, QStringLiteral("iva"), 5000);
        QTRY_COMPARE(bloc()->viewState().employees.size(), 1);
        m_app.grab(QStringLiteral("employees-search"));
        QTRY_COMPARE(items(QStringLiteral("employeeName")).size(), 1);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(m_app.window(), Qt::Key_Backspace);
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().search, QString(), 5000);
        showTab("clientsTab");
    }

    // A search and a tab that a picker left in the shared controller while a page covered the
    // contacts tab are dropped when the tab comes back into view (its own box empty): the
    // controller again names the tab shown, which the main page's app bar follows.
    void contactsTabDropsAPickersSearch()
    {
        showTab("employeesTab");
        QTRY_COMPARE(bloc()->viewState().currentMainTabIndex, 1);
        clickOn(items(QStringLiteral("employeeAvatar")).value(0));
        QTRY_COMPARE(routes().last(), QStringLiteral("ContactPageView"));
        // A picker over that page: its first tab, and a search.
        bloc()->changeMainTab(0);
        bloc()->search(QStringLiteral("Marta Kovalenko"));
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().search, QStringLiteral("Marta Kovalenko"), 5000);
        QCOMPARE(bloc()->viewState().currentMainTabIndex, 0);
        QVERIFY(m_app.backToMainPage());
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().search, QString(), 5000);
        QTRY_COMPARE(bloc()->viewState().currentMainTabIndex, 1);
        QTRY_VERIFY(bloc()->viewState().clients.size() > 1);
        showTab("clientsTab");
    }

    // The clear button of an empty clients box first turns the search mode on (nothing is
    // searched), then off with an empty search.
    void clearButtonOfAnEmptyClientsBox()
    {
        showTab("clientsTab");
        QQuickItem *box = items(QStringLiteral("contactBookSearch")).value(0);
        QVERIFY(box);
        QCOMPARE(box->property("text").toString(), QString());
        QSignalSpy searched(box, SIGNAL(searched(QString)));
        clickOn(items(QStringLiteral("searchClear"), box).value(0));
        QTRY_VERIFY(box->property("isSearchMode").toBool());
        QTest::qWait(300);
        QCOMPARE(searched.size(), 0);
        clickOn(items(QStringLiteral("searchClear"), box).value(0));
        QTRY_COMPARE(searched.size(), 1);
        QCOMPARE(searched.at(0).at(0).toString(), QString());
        QVERIFY(!box->property("isSearchMode").toBool());
    }

    // The end of the clients list asks for the next page once and shows it below the first.
    void clientsPageAtTheEnd()
    {
        showTab("clientsTab");
        QTRY_COMPARE(bloc()->viewState().clients.size(), 50);
        const auto pageRequests = [this](int page) {
            int count = 0;
            const Json requests = m_app.service().requests();
            for (const Json &request : requests) {
                const QString path = QString::fromStdString(request.value("path", std::string()));
                const QString query = QString::fromStdString(request.value("query", std::string()));
                if (path == QStringLiteral("/minicrm/contacts")
                    && query.contains(QStringLiteral("page=%1").arg(page)))
                    ++count;
            }
            return count;
        };
        const int before = pageRequests(2);
        QQuickItem *list = m_app.item(QStringLiteral("clientsList"));
        QVERIFY(list);
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
        QTRY_VERIFY(m_app.item(QStringLiteral("clientsNextPage")));
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().clients.size(), 100, 10000);
        QCOMPARE(pageRequests(2), before + 1);
        bloc()->reload();
        QVERIFY(m_app.backToMainPage());
    }

    // A failure shows the error page and the failure's text as an alert; "Reload" loads the
    // book again.
    void errorPageAndReload()
    {
        showTab("clientsTab");
        QVERIFY(m_app.service().setFault(
            QStringLiteral("DELETE /minicrm/contacts/"), Json { { "httpStatus", 500 }, { "times", 1 } }));
        bloc()->removeClient(bloc()->viewState().clients.value(0).id);
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().status, ContactBookViewState::Status::error, 10000);
        QTRY_VERIFY(m_app.item(QStringLiteral("contactBookError")));
        QTRY_VERIFY(m_app.item(QStringLiteral("contactBookError"))->isVisible());
        QTRY_COMPARE(snackText(), bloc()->viewState().message);
        m_app.grab(QStringLiteral("error"));
        clickOn(in(QStringLiteral("contactBookError"), QStringLiteral("reloadButton")));
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().status, ContactBookViewState::Status::loaded, 10000);
        QTRY_VERIFY(!items(QStringLiteral("clientRow")).isEmpty());
    }

    // A box cut back to one or two characters while the delay runs searches nothing: such a
    // text is never searched, and the list keeps the last search.
    void shortTextIsNeverSearched()
    {
        showTab("employeesTab");
        QQuickItem *box = items(QStringLiteral("contactBookSearch")).value(0);
        QVERIFY(box);
        auto *field = qvariant_cast<QQuickItem *>(box->property("field"));
        QVERIFY(field);
        QSignalSpy searched(box, SIGNAL(searched(QString)));
        field->forceActiveFocus();
        typeText(QStringLiteral("iva"));
        QTest::keyClick(m_app.window(), Qt::Key_Backspace);
        QTest::qWait(1200);
        QCOMPARE(searched.size(), 0);
        QCOMPARE(bloc()->viewState().search, QString());
        typeText(QStringLiteral("a"));
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().search, QStringLiteral("iva"), 5000);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(m_app.window(), Qt::Key_Backspace);
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().search, QString(), 5000);
        QCOMPARE(searched.size(), 2);
        QCOMPARE(searched.at(0).at(0).toString(), QStringLiteral("iva"));
        QCOMPARE(searched.at(1).at(0).toString(), QString());
        showTab("clientsTab");
    }

    // The "New call" sheet lists colleagues and departments; a colleague's call button dials
    // and closes the sheet; with five calls listed it only shows the alert.
    void newCallRefusesAtFiveCalls()
    {
        for (int i = 0; i < 4; ++i)
            m_app.incoming(QStringLiteral("in-%1").arg(i), QStringLiteral("20%1").arg(i));
        QTRY_COMPARE(callsCount(), 4);
        m_app.navigator()->showSheet(QStringLiteral("NewCallSheet"));
        QTRY_VERIFY(m_app.item(QStringLiteral("newCallSheet")));
        QVERIFY(!in(QStringLiteral("newCallSheet"), QStringLiteral("clientsTab")));
        QVERIFY(in(QStringLiteral("newCallSheet"), QStringLiteral("employeesTab")));
        QVERIFY(in(QStringLiteral("newCallSheet"), QStringLiteral("departmentsTab")));
        QTRY_VERIFY(rowButton("newCallSheet", QStringLiteral("tileCallButton"), QStringLiteral("1004")));
        // The agent's own entry (marked by the service; its extension is another of the agent's
        // lines) cannot be called.
        QVERIFY(!rowButton("newCallSheet", QStringLiteral("tileCallButton"), QStringLiteral("1001"))
                     ->isEnabled());
        clickOn(rowButton("newCallSheet", QStringLiteral("tileCallButton"), QStringLiteral("1004")));
        QTRY_COMPARE(callsCount(), 5);
        QTRY_VERIFY(!m_app.item(QStringLiteral("newCallSheet")));

        m_app.navigator()->showSheet(QStringLiteral("NewCallSheet"));
        QTRY_VERIFY(rowButton("newCallSheet", QStringLiteral("tileCallButton"), QStringLiteral("1004")));
        clickOn(rowButton("newCallSheet", QStringLiteral("tileCallButton"), QStringLiteral("1004")));
        QTRY_COMPARE(snackText(), QStringLiteral("You have reached maximum active calls"));
        QTest::qWait(300);
        QCOMPARE(callsCount(), 5);
        QVERIFY(m_app.item(QStringLiteral("newCallSheet")));
        // A typed number is refused the same way.
        m_app.item(QStringLiteral("newCallSheet"))->setProperty("number", QStringLiteral("1001"));
        clickOn(in(QStringLiteral("newCallSheet"), QStringLiteral("sheetAction")));
        QTRY_COMPARE(snackText(), QStringLiteral("You have reached maximum active calls"));
        QTest::qWait(300);
        QCOMPARE(callsCount(), 5);
        QVERIFY(m_app.backToMainPage());
        m_app.voip()->endAllCalls();
        QTRY_COMPARE_WITH_TIMEOUT(callsCount(), 0, 10000);
    }

    // The transfer sheet asks for the colleagues afresh when it opens; its buttons stay grey
    // while no call is in conversation.
    void transferCallNeedsACallInConversation()
    {
        const auto staffRequests
            = [this] { return int(m_app.service().rpcCalls(QStringLiteral("getProjectStaffList")).size()); };
        const int before = staffRequests();
        m_app.navigator()->showSheet(QStringLiteral("TransferCallSheet"));
        QTRY_VERIFY(m_app.item(QStringLiteral("transferCallSheet")));
        QTRY_COMPARE(staffRequests(), before + 1);
        QTRY_VERIFY(
            rowButton("transferCallSheet", QStringLiteral("tileTransferButton"), QStringLiteral("1004")));
        QVERIFY(!rowButton("transferCallSheet", QStringLiteral("tileTransferButton"), QStringLiteral("1004"))
                     ->isEnabled());
        QVERIFY(in(QStringLiteral("transferCallSheet"), QStringLiteral("departmentsTab")));
    }

    // The dialogue-transfer sheet lists only colleagues; "Cancel" on the accompanying message
    // keeps the list open, "Send" closes the sheet with the colleague and the message as typed.
    void transferDialogHandsBackTheChoice()
    {
        QSignalSpy popped(m_app.navigator(), &AppNavigator::routePopped);
        m_app.navigator()->showSheet(QStringLiteral("ContactBookTransferDialogSheet"),
            { { QStringLiteral("dialogId"), QStringLiteral("d-1") } });
        QTRY_VERIFY(m_app.item(QStringLiteral("contactBookTransferDialogSheet")));
        QVERIFY(!in(QStringLiteral("contactBookTransferDialogSheet"), QStringLiteral("contactBookTabs")));
        QTRY_VERIFY(rowButton("contactBookTransferDialogSheet", QStringLiteral("tileTransferDialogButton"),
            QStringLiteral("vesk-5003")));
        // Never to the agent itself.
        QVERIFY(!rowButton("contactBookTransferDialogSheet", QStringLiteral("tileTransferDialogButton"),
            QStringLiteral("vesk-5001"))
                     ->isEnabled());

        clickOn(rowButton("contactBookTransferDialogSheet", QStringLiteral("tileTransferDialogButton"),
            QStringLiteral("vesk-5003")));
        QTRY_VERIFY(m_app.item(QStringLiteral("transferDialogModal")));
        m_app.settle();
        QVERIFY(!m_app.item(QStringLiteral("transferDialogSend"))->property("active").toBool());
        clickOn(m_app.item(QStringLiteral("transferDialogCancel")));
        QTRY_VERIFY(!m_app.item(QStringLiteral("transferDialogModal")));
        QVERIFY(m_app.item(QStringLiteral("contactBookTransferDialogSheet")));

        clickOn(rowButton("contactBookTransferDialogSheet", QStringLiteral("tileTransferDialogButton"),
            QStringLiteral("vesk-5003")));
        QTRY_VERIFY(m_app.item(QStringLiteral("transferDialogModal")));
        m_app.settle();
        QCOMPARE(m_app.item(QStringLiteral("transferDialogMessage"))->property("text").toString(), QString());
        m_app.item(QStringLiteral("transferDialogMessage"))->forceActiveFocus();
        typeText(QStringLiteral("  "));
        QTRY_VERIFY(m_app.item(QStringLiteral("transferDialogSend"))->property("active").toBool());
        popped.clear();
        clickOn(m_app.item(QStringLiteral("transferDialogSend")));
        QTRY_COMPARE(routes(), QStringList { QStringLiteral("/core") });
        QVariantMap result;
        for (const QList<QVariant> &args : popped) {
            if (args.at(0).value<RouteEntry>().name == QStringLiteral("ContactBookTransferDialogSheet"))
                result = args.at(1).toMap();
        }
        QCOMPARE(result.value(QStringLiteral("toManagerId")).toString(), QStringLiteral("vesk-5003"));
        QCOMPARE(result.value(QStringLiteral("message")).toString(), QStringLiteral("  "));
    }

    // The client picker lists clients with an add button (no call button); adding opens the
    // client form over it (the form's save closes both).
    void pickClientOpensTheForm()
    {
        m_app.navigator()->showSheet(QStringLiteral("ContactBookPickClientSheet"),
            { { QStringLiteral("phone"), QStringLiteral("+380441239999") } });
        QTRY_VERIFY(m_app.item(QStringLiteral("contactBookPickClientSheet")));
        m_app.grab(QStringLiteral("pick-client"));
        const QString sheet = QStringLiteral("contactBookPickClientSheet");
        QTRY_VERIFY(in(sheet, QStringLiteral("tileAddButton")));
        QVERIFY(!in(sheet, QStringLiteral("tileCallButton")));
        QVERIFY(!in(sheet, QStringLiteral("contactBookTabs")));
        clickOn(in(sheet, QStringLiteral("tileAddButton")));
        QTRY_COMPARE(routes(),
            (QStringList { QStringLiteral("/core"), QStringLiteral("ContactBookPickClientSheet"),
                QStringLiteral("ContactPageClientActionView") }));
    }

    // The actions under a call-history or visitor row, by what is known of the number.
    void menuTileSets_data()
    {
        QTest::addColumn<double>("contactId");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<bool>("crm");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("visitorLabel");
        const QStringList create { "menuTileCreate", "menuTileAddToExisting", "menuTileMessage",
            "menuTileMore" };
        const QStringList edit { "menuTileEdit", "menuTileMessage", "menuTileInsideInfo", "menuTileCopy" };
        const QStringList crm { "menuTileMessage", "menuTileInsideInfo", "menuTileCopy" };
        QTest::newRow("unknown caller") << 0.0 << "" << false << create << "";
        QTest::newRow("known client") << 1001.0 << "GA1.2.3" << false << edit << "Ostrel\ninfo";
        QTest::newRow("known client, no visitor") << 1001.0 << "" << false << edit << "Ostrel is\nempty";
        QTest::newRow("crm integration") << 1001.0 << "" << true << crm << "Ostrel is empty";
        QTest::newRow("crm integration, unknown caller") << 0.0 << "GA1.2.3" << true << crm << "Ostrel\ninfo";
    }

    void menuTileSets()
    {
        QFETCH(double, contactId);
        QFETCH(QString, clientId);
        QFETCH(bool, crm);
        QFETCH(QStringList, shown);
        QFETCH(QString, visitorLabel);
        std::unique_ptr<QQuickItem> tile(makeMenuTile(contactId, clientId, crm));
        QVERIFY(tile);
        const QStringList all { "menuTileCreate", "menuTileAddToExisting", "menuTileEdit", "menuTileMessage",
            "menuTileInsideInfo", "menuTileCopy", "menuTileMore" };
        for (const QString &name : all)
            QCOMPARE(!items(name).isEmpty(), shown.contains(name));
        if (!visitorLabel.isEmpty()) {
            QQuickItem *visitor = items(QStringLiteral("menuTileInsideInfo")).value(0);
            QCOMPARE(visitor->property("label").toString(), visitorLabel);
            QCOMPARE(visitor->isEnabled(), !clientId.isEmpty());
        }
    }

    // Copy puts the number on the clipboard (with the information snack bar); Create opens the client form;
    // Add to existing opens the client picker for the number.
    void menuTileActions()
    {
        std::unique_ptr<QQuickItem> tile(makeMenuTile(0, QString(), false));
        QVERIFY(tile);
        clickOn(items(QStringLiteral("menuTileAddToExisting")).value(0));
        QTRY_COMPARE(routes().last(), QStringLiteral("ContactBookPickClientSheet"));
        QTRY_VERIFY(in(QStringLiteral("contactBookPickClientSheet"), QStringLiteral("tileAddButton")));
        QVERIFY(m_app.backToMainPage());
        clickOn(items(QStringLiteral("menuTileCreate")).value(0));
        QTRY_COMPARE(routes().last(), QStringLiteral("ContactPageClientActionView"));
        QVERIFY(m_app.backToMainPage());
        tile.reset(makeMenuTile(1001, QStringLiteral("GA1.2.3"), false));
        QGuiApplication::clipboard()->clear();
        clickOn(items(QStringLiteral("menuTileCopy")).value(0));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("+380441230001"));
    }

    // Names from the mini-CRM and the staff list are shown as they stand: markup in them
    // neither styles the text nor loads anything.
    void namesAreShownAsTheyStand()
    {
        const QString name = QStringLiteral("<i>Rich</i> Tagged <img src=\"http://127.0.0.1:9/x.png\">");
        const std::optional<TextFieldData> row = TextFieldData::forNewContact(
            ClientContact::newContact(ClientContactType::phone, QStringLiteral("+380441238888")));
        auto *miniCrm = m_app.environment().context->repository<MiniCrmRepository>();
        runTask(miniCrm->saveClient({ row }, std::nullopt, name));
        showTab("clientsTab");
        bloc()->search(QStringLiteral("Tagged"));
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().clients.size(), 1, 5000);
        const auto shownLabel = [this, &name]() -> QQuickItem * {
            QQuickItem *found = items(QStringLiteral("clientName")).value(0);
            return found && found->property("text").toString() == name ? found : nullptr;
        };
        QTRY_VERIFY(shownLabel());
        QQuickItem *label = shownLabel();
        m_app.grab(QStringLiteral("clients-markup-name"));
        const QFontMetricsF metrics(label->property("font").value<QFont>());
        const qreal shown = label->property("contentWidth").toReal();
        QVERIFY2(qAbs(shown - metrics.horizontalAdvance(name)) < 2
                || (label->property("truncated").toBool()
                    && shown > metrics.horizontalAdvance(QStringLiteral("<i>Rich</i>"))),
            qPrintable(QStringLiteral("shown %1 of %2").arg(shown).arg(metrics.horizontalAdvance(name))));
        bloc()->search(QString());
        QTRY_COMPARE_WITH_TIMEOUT(bloc()->viewState().search, QString(), 5000);
    }
};

QTEST_MAIN(TstXvfbContactBookView)
#include "tst_xvfb_contact_book_view.moc"
