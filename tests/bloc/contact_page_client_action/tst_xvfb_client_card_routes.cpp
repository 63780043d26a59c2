// The client's card from a messenger dialogue in the running application on a real X server:
// the dialogue's menu opens the client form on a new client, the contact book's client picker
// and the caller information page as routes of the app's navigator; a card saved there reads
// the dialogue again, a form left by its back arrow does not; and a form whose route closes
// while it still loads leaves no QML warning behind.

#include "app/app_routes.h"
#include "bloc/contact_page_client_action/contact_page_args.h"
#include "bloc/contact_page_client_action/contact_page_client_action_bloc.h"
#include "bloc/contact_page_client_action/contact_page_client_action_routes.h"
#include "bloc/inside_info/inside_info_args.h"
#include "bloc/provider/app_context.h"
#include "repositories/user_repository.h"
#include "support/main_page_window.h"
#include "support/quick_items.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWait = 30000;
const QString kPhone = QStringLiteral("+380441230007");

} // namespace

class TstXvfbClientCardRoutes : public QObject
{
    Q_OBJECT

    MainPageWindow m_app { QStringLiteral("client-card") };

    QStringList routes() const { return m_app.navigator()->names(); }
    int historyReads()
    {
        return int(m_app.service().rpcCalls(QStringLiteral("getClientHistoryMessages")).size());
    }

    QQuickItem *visible(const QString &name) const
    {
        return findShownItems(m_app.window()->contentItem(), name).value(0);
    }

    bool clickOn(const QString &name) const
    {
        QQuickItem *target = visible(name);
        if (!target)
            return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_app.window(), Qt::LeftButton, {}, centre.toPoint());
        return true;
    }

    /// The dialogue "d-1001" opened as the dialogue list opens it, by an agent whose project
    /// has no CRM integration; the mini-CRM knows no card for its phone, so the menu offers to
    /// create one or add the phone to an existing one.
    void openDialogue()
    {
        auto *users = m_app.environment().context->repository<UserRepository>();
        Json stored = users->getUser()->toJson();
        stored["crmIntegrationExists"] = false;
        stored["crmIntegrationEnabled"] = false;
        runTask(users->setUser(User::fromJson(stored)));
        const Json noCards { { "@context", "/contexts/Contact" }, { "@id", "/contacts" },
            { "@type", "hydra:Collection" }, { "hydra:member", Json::array() }, { "hydra:totalItems", 0 } };
        QVERIFY(m_app.service().setFault(QStringLiteral("GET /minicrm/contacts"),
            Json { { "httpStatus", 200 }, { "rawBody", noCards.dump() },
                { "contentType", "application/ld+json; charset=utf-8" } }));
        m_app.navigator()->push(QStringLiteral("MessengerDialogView"),
            { { QStringLiteral("dialogId"), QStringLiteral("d-1001") }, { QStringLiteral("phone"), kPhone },
                { QStringLiteral("integrationName"), QStringLiteral("telegram") } });
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("messageList")) != nullptr, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("dialogActionsButton")) != nullptr, kWait);
        m_app.settle();
    }

    /// Opens the dialogue's menu and picks the entry of that value.
    void choose(int value)
    {
        QVERIFY(clickOn(QStringLiteral("dialogActionsButton")));
        const QString entry = QStringLiteral("dialogAction%1").arg(value);
        QTRY_VERIFY_WITH_TIMEOUT(visible(entry) != nullptr, 5000);
        QTest::qWait(300); // the menu's opening transition
        QVERIFY(clickOn(entry));
    }

    /// The controller of the client form the route stack shows.
    ContactPageClientActionBloc *formBloc() const
    {
        QQuickItem *route = m_app.item(QStringLiteral("route_ContactPageClientActionView"));
        return route ? blocUnder(route) : nullptr;
    }

    static ContactPageClientActionBloc *blocUnder(QQuickItem *item)
    {
        if (auto *bloc = qobject_cast<ContactPageClientActionBloc *>(
                item->property("contactPageClientActionBloc").value<QObject *>()))
            return bloc;
        for (QQuickItem *child : item->childItems()) {
            if (auto *bloc = blocUnder(child))
                return bloc;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.open(), qPrintable(m_app.errorText()));
        // The stored agent is checked against the service while the main page comes up (the
        // sign-in's accounts read, then two more), and each check stores the service's
        // account again: the dialogues' agent is set up once these are done.
        // Bounded, not asserted: an app that checks fewer times leaves nothing to wait for.
        static_cast<void>(QTest::qWaitFor(
            [this] { return m_app.service().rpcCalls(QStringLiteral("qevApplicationGetSips")).size() >= 3; },
            15000));
        m_app.settle();
        QTest::qWait(500);
    }

    void cleanupTestCase() { m_app.close(); }

    void cleanup()
    {
        QVERIFY(m_app.backToMainPage());
        QVERIFY(m_app.service().reset());
    }

    // Each entry opens its route with what it knows of the dialogue's client.
    void dialogueMenuOpensTheRoute_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("route");
        QTest::newRow("Create contact") << 1 << "ContactPageClientActionView";
        QTest::newRow("Add to existing") << 2 << "ContactBookPickClientSheet";
        QTest::newRow("Ostrel info") << 0 << "InsideInfoView";
    }

    void dialogueMenuOpensTheRoute()
    {
        QFETCH(int, value);
        QFETCH(QString, route);
        openDialogue();
        if (QTest::currentTestFailed())
            return;
        const QPointer<QQuickItem> page = m_app.item(QStringLiteral("messengerDialogView"));
        QVERIFY(page);
        // Let the dialogue's reads settle, so the title's name no longer changes.
        m_app.settle();
        QTest::qWait(500);
        choose(value);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.navigator()->currentName(), route, 5000);
        const RouteEntry top = m_app.navigator()->current();
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("route_") + route) != nullptr, 5000);
        if (value == 1) {
            const auto args
                = top.arguments.value(QStringLiteral("args")).value<ContactPageClientActionArgs>();
            QVERIFY(args.isCreate());
            QVERIFY(args.client());
            QCOMPARE(args.client()->contactDirections().phones().value(0).value(), kPhone);
            QVERIFY(page);
            // The name the dialogue's title shows.
            QCOMPARE(args.client()->fullName(), page->property("clientName").toString());
            QVERIFY(!args.client()->fullName().isEmpty());
            QCOMPARE(args.callerBloc()->metaObject()->className(), "qv::MessengerDialogChatBloc");
            QVERIFY(!args.isDisabledSaveBtn());
        } else if (value == 2) {
            QCOMPARE(top.arguments.value(QStringLiteral("phone")).toString(), kPhone);
            QVERIFY(top.arguments.value(QStringLiteral("bloc")).value<QObject *>());
        } else {
            const auto args = top.arguments.value(QStringLiteral("args")).value<InsideInfoArgs>();
            QCOMPARE(args.number(), std::optional<QString>(kPhone));
        }
        m_app.grab(QStringLiteral("from-dialogue-") + route);
    }

    // A card saved from the dialogue reads the dialogue again once the form has closed with its
    // result; a form left by its back arrow closes without one and reads nothing.
    void savedCardReloadsTheDialogue()
    {
        openDialogue();
        if (QTest::currentTestFailed())
            return;
        choose(1);
        QTRY_VERIFY_WITH_TIMEOUT(formBloc() && formBloc()->saveEnabled(), kWait);
        m_app.settle();
        QVERIFY(clickOn(QStringLiteral("pageBackButton")));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"), 5000);
        const int before = historyReads();
        QTest::qWait(500);
        QCOMPARE(historyReads(), before);

        choose(1);
        QTRY_VERIFY_WITH_TIMEOUT(formBloc() && formBloc()->saveEnabled(), kWait);
        m_app.settle();
        QVERIFY(clickOn(QStringLiteral("saveContactButton")));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_app.navigator()->currentName(), QStringLiteral("MessengerDialogView"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(historyReads() > before, kWait);
    }

    // The form closed while its client is still on the way, at once (its page still being
    // made) or once it shows its loading view: no QML warning, then or when the answer comes.
    void closingWhileLoadingWarnsOfNothing_data()
    {
        QTest::addColumn<bool>("waitForPage");
        QTest::newRow("closed at once") << false;
        QTest::newRow("closed while it shows the loading view") << true;
    }

    void closingWhileLoadingWarnsOfNothing()
    {
        QFETCH(bool, waitForPage);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/|\\.qml|TypeError")));
        QVERIFY(m_app.service().setFault(
            QStringLiteral("GET /minicrm/contacts/"), Json { { "delayMs", 1000 }, { "times", 1 } }));
        openContactPageClientAction(*m_app.navigator(),
            ContactPageClientActionArgs::edit(false, false, nullptr, 1003, QStringLiteral("+380441230002")));
        if (waitForPage) {
            QTRY_VERIFY_WITH_TIMEOUT(formBloc() != nullptr, 5000);
            QCOMPARE(formBloc()->state().status, ContactPageClientActionState::Status::loading);
            m_app.settle();
            QVERIFY(clickOn(QStringLiteral("pageBackButton")));
        } else {
            QVERIFY(m_app.navigator()->pop());
        }
        QTRY_COMPARE_WITH_TIMEOUT(routes(), QStringList { AppRoutes::core }, 5000);
        QTest::qWait(1500); // the client's answer arrives after the form has gone
    }
};

QTEST_MAIN(TstXvfbClientCardRoutes)
#include "tst_xvfb_client_card_routes.moc"
